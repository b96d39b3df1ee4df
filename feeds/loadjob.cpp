// SPDX-License-Identifier: MIT
// Loading a feed: the fetch and the parse in a child process under the
// load's bounds, its listing written once into memory the caller then reads
// in place.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/isolatedjob.h"
#include "common/littleendian.h"
#include "feeds/conditionalload.h"
#include "feeds/failuretext.h"
#include "feeds/feedjobs.h"
#include "feeds/fetch.h"
#include "feeds/itemstream.h"
#include "feeds/listing.h"
#include "feeds/pushparser.h"
#include "feeds/ruvofeed.h"

namespace feeds {
namespace {

// A text after its 64-bit length.
void AppendText(std::string& out, std::string_view text) {
  common::AppendLittleEndian(out, static_cast<std::uint64_t>(text.size()));
  out += text;
}

// Takes a text written by AppendText from the front of rest.
std::string_view TakeText(std::string_view& rest, const char* what) {
  // The length field itself takes 8 bytes.
  if (rest.size() < 8) throw FeedError(std::string(what) + " is cut short");
  const std::uint64_t size = common::ReadLittleEndian(rest.data());
  // Subtracts rather than adds, as 8 + size could wrap for a huge 64-bit length. A refused text
  // leaves rest untouched.
  if (rest.size() - 8 < size) throw FeedError(std::string(what) + " is cut short");
  const std::string_view text = rest.substr(8, static_cast<std::size_t>(size));
  rest.remove_prefix(8 + static_cast<std::size_t>(size));
  return text;
}

// What the caller asks of a load job besides its bounds.
enum RequestFlags : std::uint64_t { KeepCopy = 1, GivenCopy = 2 };
// What the job tells of the response besides its listing.
enum AnswerFlags : std::uint64_t { Unreachable = 1, NotModified = 2, CopyKept = 4 };

// The copy's three views point into the request, which must outlive them; the source is a string
// of its own.
struct LoadRequestParts {
  std::string source;
  FetchOptions options;
  std::uint64_t flags = 0;
  // The copy to read in place of a fetch, with GivenCopy.
  std::string_view copyAddress, copyCharset, copyBytes;
};

// The request of a load job: the fetch options, the flags, the validators,
// the copy to read (empty unless given), then the source.
std::string LoadRequest(const std::string& source, const FetchOptions& options,
                        std::uint64_t flags = 0, const FetchedCopy* copy = nullptr) {
  std::string request;
  // Seven 64-bit numbers, read back by position: a change in their order or number must be made in
  // ReadLoadRequest and LoadRequestHeaderBytes too.
  for (const long long value :
       {static_cast<long long>(options.connectTimeoutSeconds),
        static_cast<long long>(options.transferTimeoutSeconds),
        static_cast<long long>(options.maxBytes), static_cast<long long>(options.maxRedirects),
        static_cast<long long>(options.lowSpeedBytesPerSecond),
        static_cast<long long>(options.lowSpeedSeconds), static_cast<long long>(flags)}) {
    common::AppendLittleEndian(request, static_cast<std::uint64_t>(value));
  }
  AppendText(request, options.ifNoneMatch);
  AppendText(request, options.ifModifiedSince);
  // Without a copy the three texts are still written, each as a zero length, so that the layout
  // stays the same.
  AppendText(request, copy != nullptr ? std::string_view(copy->address) : std::string_view());
  AppendText(request, copy != nullptr ? std::string_view(copy->charset) : std::string_view());
  AppendText(request, copy != nullptr ? std::string_view(copy->bytes) : std::string_view());
  // The source needs no length, being all that is left.
  return request + source;
}

constexpr std::size_t LoadRequestHeaderBytes = 7 * 8;

LoadRequestParts ReadLoadRequest(std::string_view request) {
  // Covers the seven numbers at once, so value can read fields 0 to 6 without checks of its own.
  if (request.size() < LoadRequestHeaderBytes) throw FeedError("A load request is cut short");
  const auto value = [&request](int field) {
    return static_cast<long long>(common::ReadLittleEndian(request.data() + field * 8));
  };
  LoadRequestParts parts;
  FetchOptions& options = parts.options;
  options.connectTimeoutSeconds = static_cast<long>(value(0));
  options.transferTimeoutSeconds = static_cast<long>(value(1));
  options.maxBytes = static_cast<std::size_t>(value(2));
  options.maxRedirects = static_cast<long>(value(3));
  options.lowSpeedBytesPerSecond = static_cast<long>(value(4));
  options.lowSpeedSeconds = static_cast<long>(value(5));
  parts.flags = static_cast<std::uint64_t>(value(6));
  // From here the texts are taken in the order LoadRequest appended them, each call moving rest
  // past one.
  std::string_view rest = request.substr(LoadRequestHeaderBytes);
  options.ifNoneMatch = TakeText(rest, "A load request");
  options.ifModifiedSince = TakeText(rest, "A load request");
  parts.copyAddress = TakeText(rest, "A load request");
  parts.copyCharset = TakeText(rest, "A load request");
  parts.copyBytes = TakeText(rest, "A load request");
  parts.source = std::string(rest);
  return parts;
}

// Writes the job's answer after its item stream: the response's status, flags
// and facts, then the answer's own length, so that the stream before it is
// read as it always was. The copy's bytes go to output as they are.
void WriteLoadAnswer(const ResponseFacts& facts, std::uint64_t flags, std::string_view bytes,
                     const common::JobSink& output) {
  std::string answer;
  common::AppendLittleEndian(answer, static_cast<std::uint64_t>(facts.status));
  common::AppendLittleEndian(answer, flags);
  for (const std::string_view text :
       {std::string_view(facts.address), std::string_view(facts.charset),
        std::string_view(facts.etag), std::string_view(facts.lastModified)})
    AppendText(answer, text);
  common::AppendLittleEndian(answer, static_cast<std::uint64_t>(bytes.size()));
  // Counts the answer and the copy but not the 8 bytes of the length itself. With empty texts and
  // no copy it is 16 + 5 * 8 = 56.
  const std::uint64_t size = answer.size() + bytes.size();
  output(answer);
  // Passed on separately to spare a second copy of what may be a large document; its length has
  // already gone out at the end of answer.
  if (!bytes.empty()) output(bytes);
  answer.clear();
  common::AppendLittleEndian(answer, size);
  output(answer);
}

// The stream is a view into the job's output and needs that output kept, while the copy owns its
// strings.
struct LoadAnswerParts {
  std::string_view stream;
  std::uint64_t flags = 0;
  FetchedCopy copy;
};

LoadAnswerParts ReadLoadAnswer(std::string_view output) {
  constexpr const char* What = "The feed's reader sent a broken result (its answer)";
  if (output.size() < 8) throw FeedError(What);
  // The item stream does not tell its length here, so the answer is found from the back: the last
  // 8 bytes say how far before them it begins.
  const std::uint64_t size = common::ReadLittleEndian(output.data() + output.size() - 8);
  // At least 16 bytes for the status and the flags, which are read without a further check.
  if (size < 16 || output.size() - 8 < size) throw FeedError(What);
  LoadAnswerParts parts;
  // What lies before the answer is the item stream. Of 1064 bytes ending in a length of 56, the
  // stream is the first 1000.
  parts.stream = output.substr(0, output.size() - 8 - size);
  std::string_view rest = output.substr(parts.stream.size(), size);
  parts.flags = common::ReadLittleEndian(rest.data() + 8);
  // Steps over the flags and the status, which is not taken up here.
  rest.remove_prefix(16);
  // The order in which WriteLoadAnswer lays the texts out, with the copy's bytes last.
  for (std::string* text : {&parts.copy.address, &parts.copy.charset, &parts.copy.etag,
                            &parts.copy.lastModified, &parts.copy.bytes})
    *text = std::string(TakeText(rest, What));
  return parts;
}

std::string DurationText(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  // Whole seconds are told as seconds, the rest in milliseconds: 1500 gives "1500 milliseconds",
  // 1000 "1 second" and 2000 "2 seconds".
  if (ms % 1000 != 0) return std::to_string(ms) + " milliseconds";
  return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
}

// Turns an end other than Done into a FeedError worded for the user, naming the limit that was
// reached where there is one.
[[noreturn]] void ThrowLoadOutcome(const common::JobOutcome& outcome, const LoadOptions& options) {
  switch (outcome.end) {
    case common::JobEnd::DeadlineExceeded:
      throw FeedError("Reading the feed took longer than " + DurationText(options.deadline) +
                      " and was stopped");
    case common::JobEnd::MemoryExceeded:
      throw FeedError("Reading the feed needed more than " +
                      std::to_string(options.addressSpaceBytes >> 20) +
                      " MiB of memory and was stopped");
    case common::JobEnd::Signalled:
      throw FeedError("Reading the feed ended abruptly (signal " + std::to_string(outcome.signal) +
                      ")");
    case common::JobEnd::HelperGone:
      throw FeedError("The feed cannot be read: " + outcome.description);
    case common::JobEnd::Stopped:
      throw FeedError("Reading the feed was stopped");
    default:
      throw FeedError("Reading the feed failed: " + (outcome.description.empty()
                                                         ? std::string("no result")
                                                         : outcome.description));
  }
}

}  // namespace

// Runs one load and reports through output alone: the item stream in slices, then the answer. A
// FeedError or UnreachableError from the fetch or the parse becomes the stream's last record
// instead of leaving the job; one from reading the request itself is not caught here.
void LoadJob(std::string_view request, const common::JobSink& output) {
  const LoadRequestParts parts = ReadLoadRequest(request);
  const std::string& source = parts.source;
  const FetchOptions& options = parts.options;
  // Remembered because a 304 is taken as "not modified" only when the request carried a validator.
  const bool conditional = !options.ifNoneMatch.empty() || !options.ifModifiedSince.empty();
  ItemStreamWriter writer;
  const auto flush = [&output](ItemStreamWriter& out) {
    // Holds small items back until a slice's worth is pending; what remains goes out after the
    // reading is over.
    if (out.Pending() >= ParseSliceBytes) output(out.Take());
  };
  ResponseFacts facts;
  std::uint64_t flags = 0;
  std::string copy;
  // Ends the fetch once a web page's head has been read.
  struct EnoughRead {};
  try {
    FeedReader reader(source, writer, flush);
    if (parts.flags & GivenCopy) {
      // The limit for a fetch holds for a stored copy too, and is checked before any of it is
      // parsed.
      if (parts.copyBytes.size() > options.maxBytes)
        throw FeedError("The stored copy of " + source + " is larger than " +
                        SizeText(options.maxBytes));
      reader.SetResponse(std::string(parts.copyAddress), std::string(parts.copyCharset));
      try {
        // Fed in slices so that Enough can stop the work early; substr shortens the last slice to
        // what is left.
        for (std::size_t at = 0; at < parts.copyBytes.size(); at += ParseSliceBytes) {
          reader.Feed(parts.copyBytes.substr(at, ParseSliceBytes));
          if (reader.Enough()) break;
        }
      } catch (const FeedError&) {
        // A page that is not well-formed makes the parser throw, yet Finish can still say that it
        // is a web page; for anything else the error stands.
        if (!reader.IsWebPage()) throw;
      }
      reader.Finish();
    } else {
      try {
        FetchSource(
            source, options,
            [&](std::string_view piece) {
              // Kept before it is parsed, so that the piece on which reading stops is part of the
              // copy.
              if (parts.flags & KeepCopy) copy += piece;
              reader.Feed(piece);
              // Leaves FetchSource from within its callback. EnoughRead is a type of its own, so
              // that stopping early is not taken for a failure.
              if (reader.Enough()) throw EnoughRead{};
            },
            [&](const ResponseFacts& given) {
              facts = given;
              // Set when the response arrives, so a fetch that ends without one claims no copy.
              if (parts.flags & KeepCopy) flags |= CopyKept;
              reader.SetResponse(given.address, given.charset);
            });
      } catch (const EnoughRead&) {
      } catch (const FeedError&) {
        // A web page cut off after its start is still told as a page.
        if (!reader.IsWebPage()) throw;
      }
      if (conditional && facts.status == 304) {
        // Replaces CopyKept as well, so no bytes are sent along with the facts.
        flags = NotModified;
        // There is no document to finish, but the stream still gets a count and an end and so
        // stays well-formed.
        writer.Count(0);
        writer.End(std::nullopt);
      } else {
        reader.Finish();
      }
    }
  } catch (const UnreachableError& e) {
    // A record carries only the failure's text, so the flag is what lets the caller throw the same
    // type again.
    flags |= Unreachable;
    writer.End(std::string(e.what()));
  } catch (const FeedError& e) {
    // The fetch and the parse throw before the count.
    writer.End(std::string(e.what()));
  }
  // Must come before the answer, which is found from the end of the output.
  output(writer.Take());
  // Bytes gathered without the flag are not sent.
  if (!(flags & CopyKept)) copy.clear();
  WriteLoadAnswer(facts, flags, copy, output);
}

std::vector<common::JobFunction> FeedJobs() {
  // Hands over the set-up of curl and of the XML library, then names LoadJob, the function
  // RunLoadJob runs.
  common::PrepareJobHelper([] {
    InitCurlOnce();
    InitXmlOnce();
  });
  return {&LoadJob};
}

namespace {

// Runs a load job and splits its output into the listing and the answer.
LoadAnswerParts RunLoadJob(const std::string& request, const LoadOptions& options,
                           common::JobOutput& output) {
  // The output belongs to the caller because the returned stream points into it; it has to stay
  // until the document has taken over its owner.
  common::JobLimits limits;
  limits.deadline = options.deadline;
  limits.addressSpaceBytes = options.addressSpaceBytes;
  limits.stop = options.stop;
  const common::JobOutcome outcome = common::RunJob(&LoadJob, request, limits, output);
  // Stored before the outcome is judged, so a load that was stopped reports its peak too.
  if (options.peakResidentBytes != nullptr) *options.peakResidentBytes = outcome.peakResidentBytes;
  // Only a finished job has an answer at its end to look for.
  if (outcome.end != common::JobEnd::Done) ThrowLoadOutcome(outcome, options);
  return ReadLoadAnswer(output.bytes);
}

}  // namespace

// Loads the source in a child process and returns either a document or word that nothing changed.
// Failures are thrown: those of the job by RunLoadJob, those written in the stream by
// ItemStreamReader::Read.
ConditionalOutcome LoadRuvoDocumentIfChanged(const std::string& source, const LoadOptions& options,
                                             bool keepCopy) {
  common::JobOutput output;
  LoadAnswerParts answer =
      RunLoadJob(LoadRequest(source, options.fetch, keepCopy ? KeepCopy : 0), options, output);
  ConditionalOutcome outcome;
  // Decided before the stream is read, as its count of 0 would otherwise pass for an empty feed.
  // The document stays null, and the copy carries just the address, the charset and the
  // validators.
  if (answer.flags & NotModified) {
    outcome.notModified = true;
    outcome.copy = std::move(answer.copy);
    outcome.copy->bytes.clear();
    return outcome;
  }
  try {
    // The texts stay where the reading child wrote them.
    outcome.document = ItemStreamReader::Read(answer.stream, std::move(output.owner));
  } catch (const FeedError& e) {
    // Gives the failure back the type it had in the child, with its text unchanged.
    if (answer.flags & Unreachable) throw UnreachableError(e.what());
    throw;
  }
  // Reached for a listing that broke off after its count as well, since Read returns that document
  // with its failure inside.
  if (answer.flags & CopyKept) outcome.copy = std::move(answer.copy);
  return outcome;
}

std::shared_ptr<const RuvoDocument> LoadRuvoDocument(const std::string& source,
                                                     const LoadOptions& options) {
  // Asks for no copy. The pointer is null only when options.fetch carries validators and the
  // server answers 304.
  return LoadRuvoDocumentIfChanged(source, options, false).document;
}

std::shared_ptr<const RuvoDocument> ReadFetchedCopy(const std::string& source,
                                                    const FetchedCopy& copy,
                                                    const LoadOptions& options) {
  // Parses the stored bytes in a child under the same limits as a load, without a fetch. The
  // source still names the document in failure texts, and the answer's own copy is left unused.
  common::JobOutput output;
  const LoadAnswerParts answer =
      RunLoadJob(LoadRequest(source, options.fetch, GivenCopy, &copy), options, output);
  return ItemStreamReader::Read(answer.stream, std::move(output.owner));
}

}  // namespace feeds

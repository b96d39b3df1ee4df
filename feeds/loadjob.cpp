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
#include "feeds/feedjobs.h"
#include "feeds/fetch.h"
#include "feeds/itemstream.h"
#include "feeds/listing.h"
#include "feeds/pushparser.h"
#include "feeds/ruvofeed.h"

namespace feeds {
namespace {

// The request of a load job: the fetch options, then the source.
std::string LoadRequest(const std::string& source, const FetchOptions& options) {
  std::string request;
  for (const long long value :
       {static_cast<long long>(options.connectTimeoutSeconds),
        static_cast<long long>(options.transferTimeoutSeconds),
        static_cast<long long>(options.maxBytes), static_cast<long long>(options.maxRedirects),
        static_cast<long long>(options.lowSpeedBytesPerSecond),
        static_cast<long long>(options.lowSpeedSeconds)}) {
    common::AppendLittleEndian(request, static_cast<std::uint64_t>(value));
  }
  return request + source;
}

constexpr std::size_t LoadRequestHeaderBytes = 6 * 8;

std::pair<std::string, FetchOptions> ReadLoadRequest(std::string_view request) {
  if (request.size() < LoadRequestHeaderBytes) throw FeedError("A load request is cut short");
  const auto value = [&request](int field) {
    return static_cast<long long>(common::ReadLittleEndian(request.data() + field * 8));
  };
  FetchOptions options;
  options.connectTimeoutSeconds = static_cast<long>(value(0));
  options.transferTimeoutSeconds = static_cast<long>(value(1));
  options.maxBytes = static_cast<std::size_t>(value(2));
  options.maxRedirects = static_cast<long>(value(3));
  options.lowSpeedBytesPerSecond = static_cast<long>(value(4));
  options.lowSpeedSeconds = static_cast<long>(value(5));
  return {std::string(request.substr(LoadRequestHeaderBytes)), options};
}

std::string DurationText(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  if (ms % 1000 != 0) return std::to_string(ms) + " milliseconds";
  return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
}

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

void LoadJob(std::string_view request, const common::JobSink& output) {
  const auto [source, options] = ReadLoadRequest(request);
  ItemStreamWriter writer;
  const auto flush = [&output](ItemStreamWriter& out) {
    if (out.Pending() >= ParseSliceBytes) output(out.Take());
  };
  // Ends the fetch once a web page's head has been read.
  struct EnoughRead {};
  try {
    FeedReader reader(source, writer, flush);
    try {
      FetchSource(
          source, options,
          [&reader](std::string_view piece) {
            reader.Feed(piece);
            if (reader.Enough()) throw EnoughRead{};
          },
          [&reader](const ResponseFacts& facts) {
            reader.SetResponse(facts.address, facts.charset);
          });
    } catch (const EnoughRead&) {
    } catch (const FeedError&) {
      // A web page cut off after its start is still told as a page.
      if (!reader.IsWebPage()) throw;
    }
    reader.Finish();
  } catch (const FeedError& e) {
    // The fetch and the parse throw before the count.
    writer.End(std::string(e.what()));
  }
  output(writer.Take());
}

std::vector<common::JobFunction> FeedJobs() {
  common::PrepareJobHelper([] {
    InitCurlOnce();
    InitXmlOnce();
  });
  return {&LoadJob};
}

std::shared_ptr<const RuvoDocument> LoadRuvoDocument(const std::string& source,
                                                     const LoadOptions& options) {
  common::JobLimits limits;
  limits.deadline = options.deadline;
  limits.addressSpaceBytes = options.addressSpaceBytes;
  limits.stop = options.stop;
  common::JobOutput output;
  const common::JobOutcome outcome =
      common::RunJob(&LoadJob, LoadRequest(source, options.fetch), limits, output);
  if (options.peakResidentBytes != nullptr) *options.peakResidentBytes = outcome.peakResidentBytes;
  if (outcome.end != common::JobEnd::Done) ThrowLoadOutcome(outcome, options);
  // The texts stay where the reading child wrote them.
  return ItemStreamReader::Read(output.bytes, std::move(output.owner));
}

}  // namespace feeds

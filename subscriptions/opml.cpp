// SPDX-License-Identifier: MIT
#include "subscriptions/opml.h"

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <unordered_set>

#include "common/littleendian.h"
#include "common/text.h"
#include "common/textfile.h"
#include "feeds/feederror.h"
#include "feeds/htmltext.h"
#include "feeds/pushparser.h"
#include "feeds/readinglimits.h"
#include "feeds/ruvofeed.h"
#include "subscriptions/addrefusal.h"

namespace subscriptions {
namespace {

// Turns OPML documents into feeds to subscribe to, and subscriptions back into OPML. LoadOpmlFile
// reads a file and passes its bytes to ReadOpmlJob, which runs under a time and memory limit,
// parses them with OutlineCollector and answers in bytes: a status letter, then length-prefixed
// fields. LoadOpmlFile decodes that answer, so both sides must keep the same field order.
// PlanImport sorts the outlines into new feeds and two kinds of skipped ones without writing
// anything. OpmlDocument goes the other way and writes records as escaped attributes.
bool SameNameIgnoringCase(std::string_view one, std::string_view other) {
  return common::AsciiLowercase(one) == common::AsciiLowercase(other);
}

// Collects the outlines of an OPML document's body as the parser streams it.
class OutlineCollector final : public feeds::XmlEvents {
 public:
  explicit OutlineCollector(std::string sourceName) : m_source(std::move(sourceName)) {}

  // Parser and collector need each other: the parser's constructor takes the collector, so the
  // pointer follows here. It must be set before the first Feed, because Collect uses it.
  void SetParser(const feeds::PushParser& parser) { m_parser = &parser; }

  void StartElement(std::string_view localName, std::string_view, std::string_view uri,
                    std::span<const feeds::XmlAttribute> attributes) override {
    // The depth counts open elements: the root is 1, head and body are 2, and outlines start at 3.
    ++m_depth;
    if (m_depth == 1) {
      if (localName != "opml" || !uri.empty()) {
        throw OpmlError(m_source + " is not an OPML file: its root element is " +
                        std::string(localName) + ", not opml");
      }
      m_rootSeen = true;
    } else if (m_depth == 2 && localName == "body") {
      m_inBody = true;
    } else if (m_inBody && localName == "outline") {
      // Outlines count at any depth inside the body, so a feed within a folder outline is taken
      // like one at the top and the folders are lost.
      Collect(attributes);
    }
  }

  void EndElement() override {
    // Tested before the count goes down, while the depth is still that of the closing element. The
    // other way round, the end of the first top-level outline would already end the body.
    if (m_depth == 2) m_inBody = false;
    --m_depth;
  }

  void Text(std::string_view) override {}
  void EntityReference(const feeds::EntityContent*) override {}
  void OtherNode() override {}

  bool RootSeen() const { return m_rootSeen; }
  std::vector<OpmlOutline> Take() { return std::move(m_outlines); }

 private:
  void Collect(std::span<const feeds::XmlAttribute> attributes) {
    OpmlOutline outline;
    // Tells a missing xmlUrl from an empty one. A folder without the attribute is dropped here,
    // while an empty value is kept for PlanImport to judge.
    bool named = false;
    for (const feeds::XmlAttribute& attribute : attributes) {
      // An attribute with a namespace is another vocabulary's, even if its local name is title.
      if (!attribute.uri.empty()) continue;
      std::string* into = nullptr;
      // Only this name is matched in any case, so xmlurl and XMLURL work too; title and text must
      // be in lowercase.
      if (SameNameIgnoringCase(attribute.localName, "xmlUrl")) {
        into = &outline.xmlUrl;
        named = true;
      } else if (attribute.localName == "title") {
        into = &outline.title;
      } else if (attribute.localName == "text") {
        into = &outline.text;
      }
      if (into == nullptr) continue;
      std::optional<std::string> value =
          m_parser->ValueText(attribute.rawValue, feeds::MaxFieldBytes);
      // No value means the text passed the limit. The shift by 20 turns bytes into MiB for the
      // message.
      if (!value) {
        throw OpmlError(m_source + " cannot be read: an outline's " +
                        std::string(attribute.localName) + " is larger than " +
                        std::to_string(feeds::MaxFieldBytes >> 20) + " MiB");
      }
      *into = std::move(*value);
    }
    if (named) m_outlines.push_back(std::move(outline));
  }

  std::string m_source;
  const feeds::PushParser* m_parser = nullptr;
  std::vector<OpmlOutline> m_outlines;
  int m_depth = 0;
  bool m_inBody = false;
  bool m_rootSeen = false;
};

// With the length in front, a field may hold any byte, zeros and line breaks included: "abc" takes
// 8 + 3 = 11 bytes.
void AppendField(std::string& out, std::string_view field) {
  common::AppendLittleEndian(out, field.size());
  out += field;
}

// Moves the view past the field. The result points into the caller's buffer and must be copied
// before that goes away.
std::string_view ReadField(std::string_view& in) {
  if (in.size() < 8) throw OpmlError("The OPML file's reading gave a record cut short");
  const std::uint64_t size = common::ReadLittleEndian(in.data());
  in.remove_prefix(8);
  // With 3 bytes left and a size of 5, substr would quietly give 3 and remove_prefix would run
  // past the end.
  if (size > in.size()) throw OpmlError("The OPML file's reading gave a record cut short");
  const std::string_view field = in.substr(0, size);
  in.remove_prefix(size);
  return field;
}

// Words each way a job can end other than Done. The deadline counts milliseconds, so 30000 reads
// as 30 seconds.
[[noreturn]] void ThrowJobOutcome(const common::JobOutcome& outcome, const std::string& path,
                                  const feeds::LoadOptions& limits) {
  const std::string reading = "Reading the OPML file " + path;
  switch (outcome.end) {
    case common::JobEnd::DeadlineExceeded:
      throw OpmlError(reading + " took longer than " +
                      std::to_string(limits.deadline.count() / 1000) + " seconds and was stopped");
    case common::JobEnd::MemoryExceeded:
      throw OpmlError(reading + " needed more than " +
                      std::to_string(limits.addressSpaceBytes >> 20) +
                      " MiB of memory and was stopped");
    case common::JobEnd::Signalled:
      throw OpmlError(reading + " ended abruptly (signal " + std::to_string(outcome.signal) + ")");
    default:
      throw OpmlError(
          reading + " failed: " +
          (outcome.description.empty() ? std::string("no result") : outcome.description));
  }
}

// A label the file can keep that reads back as written: one line, no
// separator, no final colon, no blanks around it.
std::string StorableLabel(std::string_view text) {
  std::string label(text);
  for (char& c : label) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  // Takes out one character at a time and looks again from the same place. With a separator of
  // five colons, a run of six shrinks to five and then to four, which no longer matches.
  for (std::size_t at = label.find(FieldSeparator); at != std::string::npos;
       at = label.find(FieldSeparator, at)) {
    label.erase(at, 1);
  }
  // Dropping a colon can bare a blank and the reverse, so both steps repeat: "News : :" becomes
  // "News :" and then "News". A label of colons alone ends up empty.
  for (;;) {
    label = std::string(common::Trimmed(label));
    if (label.empty() || label.back() != ':') return label;
    label.pop_back();
  }
}

// An attribute value in double quotes: markup escaped, and the line breaks
// and tabs as references, so that they read back; the other control
// characters have no place in XML 1.0.
void AppendAttribute(std::string& out, std::string_view text) {
  std::string escaped;
  // Escaping comes first: done afterwards, it would turn the & of "&#10;" into "&amp;".
  feeds::html::AppendEscaped(escaped, text, true);
  for (const char c : escaped) {
    if (c == '\t') {
      out += "&#9;";
    } else if (c == '\n') {
      out += "&#10;";
    } else if (c == '\r') {
      // The cast matters where char is signed: the bytes of non-ASCII UTF-8 text would be negative
      // there and get dropped.
      out += "&#13;";
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      out += c;
    }
  }
}

}  // namespace

std::vector<OpmlOutline> ReadOpmlOutlines(std::string_view bytes, const std::string& sourceName) {
  OutlineCollector collector(sourceName);
  try {
    feeds::PushParser parser(sourceName, collector);
    collector.SetParser(parser);
    parser.Feed(bytes);
    parser.Finish();
  } catch (const feeds::FeedError& failure) {
    // Callers then have one type to handle; ReadOpmlJob catches OpmlError alone.
    throw OpmlError(std::string("The OPML file cannot be read: ") + failure.what());
  }
  if (!collector.RootSeen()) throw OpmlError(sourceName + " holds no OPML document");
  return collector.Take();
}

void ReadOpmlJob(std::string_view request, const common::JobSink& output) {
  // The first zero byte ends the name, so zeros within the file's bytes do no harm. Without one,
  // the whole request is the name and the document is empty.
  const std::size_t nameEnd = request.find('\0');
  const std::string name(request.substr(0, nameEnd));
  const std::string_view bytes =
      nameEnd == std::string_view::npos ? std::string_view() : request.substr(nameEnd + 1);
  std::string out;
  try {
    const std::vector<OpmlOutline> outlines = ReadOpmlOutlines(bytes, name);
    // "O" alone is a valid answer, a document without feeds. A failure replaces the whole text by
    // "F" and its message.
    out = "O";
    for (const OpmlOutline& outline : outlines) {
      AppendField(out, outline.title);
      AppendField(out, outline.text);
      AppendField(out, outline.xmlUrl);
    }
  } catch (const OpmlError& failure) {
    out = std::string("F") + failure.what();
  }
  output(out);
}

std::vector<OpmlOutline> LoadOpmlFile(const std::string& path) {
  const feeds::LoadOptions limits;
  const std::string bytes = common::ReadTextFile(path, limits.fetch.maxBytes);
  common::JobLimits jobLimits;
  jobLimits.deadline = limits.deadline;
  jobLimits.addressSpaceBytes = limits.addressSpaceBytes;
  std::string request = path;
  request += '\0';
  request += bytes;
  common::JobOutput output;
  const common::JobOutcome outcome = common::RunJob(&ReadOpmlJob, request, jobLimits, output);
  // Checked before the output is looked at, since a job that was stopped may have left none or
  // only part of it.
  if (outcome.end != common::JobEnd::Done) ThrowJobOutcome(outcome, path, limits);
  std::string_view in = output.bytes;
  if (in.empty()) throw OpmlError("Reading the OPML file " + path + " gave no result");
  const char status = in.front();
  in.remove_prefix(1);
  if (status != 'O') throw OpmlError(std::string(in));
  std::vector<OpmlOutline> outlines;
  // Reads title, text and xmlUrl in the order ReadOpmlJob wrote them; an answer cut off within a
  // record throws instead of giving half an outline.
  while (!in.empty()) {
    OpmlOutline outline;
    outline.title = ReadField(in);
    outline.text = ReadField(in);
    outline.xmlUrl = ReadField(in);
    outlines.push_back(std::move(outline));
  }
  return outlines;
}

ImportPlan PlanImport(const std::vector<OpmlOutline>& outlines,
                      const std::vector<SubscriptionRecord>& subscribed) {
  ImportPlan plan;
  std::unordered_set<std::string> known;
  for (const SubscriptionRecord& record : subscribed) known.insert(AddressKey(record.Url));
  for (const OpmlOutline& outline : outlines) {
    const std::string url(common::Trimmed(outline.xmlUrl));
    if (!IsWebAddress(url) || !IsStorableUrl(url)) {
      ++plan.notWebAddresses;
      continue;
    }
    // The insertion tests and remembers in one step. A feed named twice in the file is thus added
    // once, and its second outline counts as already subscribed.
    if (!known.insert(AddressKey(url)).second) {
      ++plan.alreadySubscribed;
      continue;
    }
    // The title wins, then the text, then the URL; each is cleaned first, so a title made of
    // blanks or colons falls through to the next.
    std::string label = StorableLabel(outline.title);
    if (label.empty()) label = StorableLabel(outline.text);
    if (label.empty()) label = StorableLabel(url);
    plan.added.push_back({std::move(label), url});
  }
  return plan;
}

std::string ImportSummaryText(const ImportPlan& plan, std::string_view fileName) {
  const auto feeds = [](std::size_t count) {
    return std::to_string(count) + (count == 1 ? " feed" : " feeds");
  };
  return "Added " + feeds(plan.added.size()) + " from " + std::string(fileName) + "; skipped " +
         std::to_string(plan.alreadySubscribed) + " already subscribed and " +
         std::to_string(plan.notWebAddresses) + " without an http or https address.";
}

std::string OpmlDocument(const std::vector<SubscriptionRecord>& records) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<opml version=\"2.0\">\n"
      "  <head>\n"
      "    <title>Rezi Duveruv subscriptions</title>\n"
      "  </head>\n"
      "  <body>\n";
  for (const SubscriptionRecord& record : records) {
    const std::string_view url = common::Trimmed(record.Url);
    // A record without a URL is left out, so the document can hold fewer outlines than there are
    // records.
    if (url.empty()) continue;
    std::string label(common::Trimmed(record.Label));
    // The label goes into both text and title, so a reader that knows just one of them still finds
    // a name.
    if (label.empty()) label = url;
    out += "    <outline type=\"rss\" text=\"";
    AppendAttribute(out, label);
    out += "\" title=\"";
    AppendAttribute(out, label);
    out += "\" xmlUrl=\"";
    AppendAttribute(out, url);
    out += "\"/>\n";
  }
  return out + "  </body>\n</opml>\n";
}

}  // namespace subscriptions

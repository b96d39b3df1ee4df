// SPDX-License-Identifier: MIT
#include "feeds/ruvofeed.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <iterator>
#include <span>
#include <utility>

#include "feeds/failuretext.h"
#include "feeds/itemstream.h"
#include "feeds/listing.h"
#include "feeds/pushparser.h"
#include "feeds/webpage.h"

namespace feeds {

namespace {

// Namespaces are compared as whole strings with the uri the parser reports, so a document may bind
// them to whatever prefix it likes; the closing slash or hash sign is part of the name.
constexpr std::string_view DcNamespace = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view RdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view Rss10Namespace = "http://purl.org/rss/1.0/";
constexpr std::string_view Rss090Namespace = "http://my.netscape.com/rdf/simple/0.9/";
constexpr std::string_view AtomNamespace = "http://www.w3.org/2005/Atom";
constexpr std::string_view XhtmlNamespace = "http://www.w3.org/1999/xhtml";

// The result is a view into text, so the string behind it must outlive it. Text of nothing but
// blanks gives an empty view.
std::string_view TrimmedXmlBlanks(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  // For " ab " first is 1 and the last non-blank is 2, so the length is 2 - 1 + 1 = 2.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string LargerText(std::string_view field) {
  return "The " + std::string(field) + " of an item is larger than " + SizeText(MaxFieldBytes);
}

// Only text is folded, so lower must already be in lower case. The sizes are compared first
// because std::equal reads as many characters of lower as text has.
bool IsNoCase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
           // std::tolower is undefined for negative values, which a plain char can give for bytes
           // above 127; hence the cast.
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// What a root element that no format reads says of its document.
OtherRoot OtherRootOf(std::string_view name, std::string_view prefix, std::string_view uri) {
  OtherRoot other;
  other.name = prefix.empty() ? std::string(name) : std::string(prefix) + ":" + std::string(name);
  other.namespaceUri = uri;
  // "html" matches in any case and any namespace, while "opml" must be exact and in no namespace.
  // For other roots kind keeps its default.
  if (IsNoCase(name, "html")) {
    other.kind = OtherRoot::Kind::HtmlPage;
  } else if (name == "opml" && uri.empty()) {
    other.kind = OtherRoot::Kind::OpmlList;
  }
  return other;
}

// Only attributes in no namespace match, so a prefixed attribute with the same local name is
// passed over. The pointer leads into the caller's span, and is null when nothing matches.
const XmlAttribute* AttributeNamed(std::span<const XmlAttribute> attributes,
                                   std::string_view name) {
  for (const XmlAttribute& attribute : attributes) {
    if (attribute.uri.empty() && attribute.localName == name) return &attribute;
  }
  return nullptr;
}

// Other is also the value held before the root element has been seen.
enum class FeedFormat { Rss2, Rss1, Atom, Other };

// A text being read: the reader's own copy, until the item is written.
struct OwnedText {
  using State = ItemText::State;
  State state = State::Absent;
  // In the Failed state this holds the failure's message instead of the field's text.
  std::string text;
  ItemText View() const { return {state, text}; }
};

// The fields an item's children can give, each taken from the first child
// that its format's rule names.
enum Slot {
  TitleSlot,
  LinkSlot,
  DescriptionSlot,
  DateSlot,
  SummarySlot,
  ContentSlot,
  IdSlot,
  SlotCount
};

}  // namespace

// The listing: the parser's events in, the items' texts out, while the
// document streams. An item's field is the text content of the first child
// its format's rule names (all character data inside it, entities resolved,
// CDATA included), or for Atom's xhtml texts the markup inside their div.
class FeedReader::Listing final : public XmlEvents {
 public:
  // m_source is declared before m_parser, so it already holds the moved name when the parser is
  // built from it. The members declared after m_parser do not exist yet at that point, so no event
  // may arrive during construction.
  Listing(std::string sourceName, ItemStreamWriter& out,
          std::function<void(ItemStreamWriter&)> flush)
      : m_source(std::move(sourceName)),
        m_out(out),
        m_flush(std::move(flush)),
        m_parser(m_source, *this) {}

  void Feed(std::string_view piece) {
    // The head is kept before parsing, so that a failure in this very piece can be judged with its
    // bytes included. The min keeps the subtraction from wrapping: it yields the room left, and
    // zero once the head is full.
    m_head.append(piece.substr(0, MaxPageHeadBytes - std::min(m_head.size(), MaxPageHeadBytes)));
    if (m_htmlPage) return;
    try {
      m_parser.Feed(piece);
    } catch (const FeedError&) {
      // Real pages are often not well-formed XML, so a parse failure is held back when the head
      // begins as HTML. From then on the parser gets no more bytes and later pieces only fill the
      // head; any other failure goes on to the caller.
      if (!BeginsAsHtml(m_head)) throw;
      m_htmlPage = true;
    }
  }

  bool IsWebPage() const { return m_htmlPage; }
  // Tells the caller that more bytes would change nothing: the document is known to be a page and
  // its head is full. It stays false while the document still parses as XML.
  bool Enough() const { return m_htmlPage && m_head.size() >= MaxPageHeadBytes; }

  // Ends in one of three ways. A page that broke the parser throws before Count or End is written;
  // a well-formed document with a foreign root writes a count of zero and a failure through the
  // stream; a feed writes its item count and the failure that stopped its listing, if there was
  // one.
  void Finish() {
    if (!m_htmlPage) {
      try {
        m_parser.Finish();
      } catch (const FeedError&) {
        if (!BeginsAsHtml(m_head)) throw;
        m_htmlPage = true;
      }
    }
    if (m_htmlPage) {
      throw FeedError(NotAFeedText(m_source, {OtherRoot::Kind::HtmlPage, "html", {}},
                                   PageFeedAddresses(m_head, m_source)));
    }
    if (m_format == FeedFormat::Other) {
      m_out.Count(0);
      // A well-formed XHTML page arrives here and not at the throw above, so the feed addresses in
      // its head are looked up here too.
      m_out.End(NotAFeedText(m_source, m_other,
                             m_other.kind == OtherRoot::Kind::HtmlPage
                                 ? PageFeedAddresses(m_head, m_source)
                                 : std::vector<std::string>{}));
      return;
    }
    m_out.Count(m_count);
    m_out.End(m_failure);
  }

  void StartElement(std::string_view name, std::string_view prefix, std::string_view uri,
                    std::span<const XmlAttribute> attributes) override {
    // Raised first here and lowered last in EndElement, so an element's start and end see the same
    // depth, with the root at 1.
    ++m_depth;
    // Inside a field everything belongs to its text, so an element named like an item there can't
    // begin an item.
    if (m_collector.active) {
      CollectStart(name, prefix, uri, attributes);
      return;
    }
    if (m_depth == 1) {
      Root(name, prefix, uri);
      return;
    }
    switch (m_format) {
      case FeedFormat::Rss2:
        // Decided anew at each child of the root, so an item counts only directly inside a
        // channel: rss is at depth 1, channel at 2, item at 3 and the item's fields at 4.
        if (m_depth == 2) m_inChannel = uri.empty() && name == "channel";
        if (m_depth == 3 && m_inChannel && uri.empty() && name == "item") BeginItem({});
        break;
      case FeedFormat::Rss1:
        // In this format the items are children of the root, beside the channel and not inside it.
        if (m_depth == 2 && name == "item" && (uri == Rss10Namespace || uri == Rss090Namespace))
          BeginItem(uri);
        break;
      case FeedFormat::Atom:
        if (m_depth == 2 && name == "entry" && uri == AtomNamespace) BeginItem(uri);
        break;
      case FeedFormat::Other:
        break;
    }
    // An item's own start tag has m_depth equal to m_itemDepth and so isn't taken for a field.
    // Once the listing has stopped, BeginItem leaves m_inItem false and fields are skipped.
    if (m_inItem && m_depth == m_itemDepth + 1) Field(name, uri, attributes);
  }

  void EndElement() override {
    if (m_collector.active) {
      // Equal depth marks the end tag of the field itself; deeper ones close elements within it.
      if (m_depth == m_collector.depth) {
        EndCollector();
      } else {
        CollectEnd();
      }
    } else if (m_inItem && m_depth == m_itemDepth) {
      EndItem();
    }
    --m_depth;
  }

  void Text(std::string_view text) override {
    if (!m_collector.active || m_collector.failed) return;
    Collector& c = m_collector;
    try {
      if (!c.xhtml) {
        // The text never grows past MaxFieldBytes, so the subtraction can't wrap. With 16777210 of
        // the 16777216 bytes used, 6 more fit and 7 fail.
        if (text.size() > MaxFieldBytes - c.text.size()) return Fail();
        c.text.append(text);
        return;
      }
      // The markup is written twice because a div may still follow or never come; EndCollector
      // chooses between the two.
      c.all->Text(text);
      if (InDiv()) c.div->Text(text);
      CheckMarkupSize();
    } catch (const FeedError& e) {
      // The error becomes the failure of this one field, so the parse goes on.
      Fail(e.what());
    }
  }

  void EntityReference(const EntityContent* content) override {
    if (!m_collector.active || m_collector.failed) return;
    Collector& c = m_collector;
    if (!c.xhtml) {
      if (content != nullptr && !content->AppendText(c.text, MaxFieldBytes)) Fail();
      return;
    }
    // The writer must be told of the child first, since the entity's markup goes straight into its
    // output string; otherwise the element around it could be ended as an empty one. A null
    // content still counts as a child.
    c.all->Child();
    if (content != nullptr && !content->AppendMarkup(c.all->Out(), MaxFieldBytes)) return Fail();
    if (InDiv()) {
      c.div->Child();
      if (content != nullptr && !content->AppendMarkup(c.div->Out(), MaxFieldBytes)) return Fail();
    }
  }

  void OtherNode() override {
    // Plain texts need nothing here: the runs on both sides of a comment simply join.
    if (!m_collector.active || m_collector.failed || !m_collector.xhtml) return;
    m_collector.all->Child();
    if (InDiv()) m_collector.div->Child();
  }

 private:
  // The text of one field being read, from its start tag to its end tag.
  struct Collector {
    bool active = false;
    int depth = 0;
    Slot slot = TitleSlot;
    // Names the field in failure texts. It is a view that the markup writers are given as well, so
    // it must outlive the collection; the callers pass literals.
    std::string_view field;
    OwnedText::State state = OwnedText::State::Present;
    bool failed = false;
    std::string failure;
    std::string text;
    // For an xhtml text: the markup of all its content, and of its div's.
    bool xhtml = false;
    // The writers below hold references to these strings, so the strings are declared first and
    // are destroyed last.
    std::string allMarkup, divMarkup;
    std::optional<MarkupWriter> all, div;
    int divDepth = 0;  // the div's depth while inside it, -1 after it
  };

  void Root(std::string_view name, std::string_view prefix, std::string_view uri) {
    if (uri.empty() && name == "rss") {
      m_format = FeedFormat::Rss2;
    } else if (uri == RdfNamespace && name == "RDF") {
      m_format = FeedFormat::Rss1;
    } else if (uri == AtomNamespace && name == "feed") {
      m_format = FeedFormat::Atom;
    } else {
      m_format = FeedFormat::Other;
      m_other = OtherRootOf(name, prefix, uri);
    }
  }

  // Counts each item even after the listing has stopped, so the total stays right. The 32768th
  // item sets the failure, and the 32767 before it stay listed.
  void BeginItem(std::string_view uri) {
    ++m_count;
    if (m_listing && m_count > static_cast<std::size_t>(MaxHeadlines)) {
      m_failure = "The feed has more than " + std::to_string(MaxHeadlines) + " headlines";
      m_listing = false;
    }
    if (!m_listing) return;
    m_inItem = true;
    m_itemDepth = m_depth;
    // Copied, because the item's children are compared with it in later events.
    m_itemUri = uri;
    // Without this, a field missing from this item could show the previous item's text.
    for (OwnedText& slot : m_slots) slot = {};
    m_taken.fill(false);
    m_linkDecided = false;
    m_linkHasHref = false;
  }

  void Field(std::string_view name, std::string_view uri,
             std::span<const XmlAttribute> attributes) {
    const auto take = [&](Slot slot, std::string_view field,
                          OwnedText::State state = OwnedText::State::Present) {
      // The first child claims the slot when it starts, even if it turns out empty or fails; later
      // ones are ignored.
      if (m_taken[slot]) return;
      m_taken[slot] = true;
      Collect(slot, field, state);
    };
    switch (m_format) {
      case FeedFormat::Rss2:
        if (uri.empty()) {
          if (name == "title") take(TitleSlot, "title");
          if (name == "link") take(LinkSlot, "link");
          if (name == "description") take(DescriptionSlot, "description");
          if (name == "pubDate") take(DateSlot, "date");
        } else if (uri == DcNamespace && name == "date") {
          take(DateSlot, "date");
        }
        break;
      case FeedFormat::Rss1:
        // A field must be in the same namespace as its item, so a title from the other RSS
        // namespace is ignored.
        if (uri == m_itemUri) {
          if (name == "title") take(TitleSlot, "title");
          if (name == "link") take(LinkSlot, "link");
          if (name == "description") take(DescriptionSlot, "description");
        } else if (uri == DcNamespace && name == "date") {
          take(DateSlot, "date");
        }
        break;
      case FeedFormat::Atom:
        if (uri != AtomNamespace) break;
        if (name == "title") AtomText(TitleSlot, "title", attributes);
        if (name == "summary") AtomText(SummarySlot, "description", attributes);
        if (name == "content") AtomText(ContentSlot, "description", attributes);
        // Links don't go through take, because one with another rel must leave the choice open for
        // the next.
        if (name == "link") AtomLink(attributes);
        if (name == "id") take(IdSlot, "link");
        // An Atom date is plain text.
        if (name == "updated" || name == "published")
          take(DateSlot, "date", OwnedText::State::PlainText);
        break;
      case FeedFormat::Other:
        break;
    }
  }

  // Must be called from the field's start tag, as m_depth becomes the depth at which the
  // collection ends. Setting wantsText makes the parser pass character data until EndCollector or
  // Fail clears it.
  void Collect(Slot slot, std::string_view field, OwnedText::State state, bool xhtml = false) {
    Collector& c = m_collector;
    c.active = true;
    wantsText = true;
    c.depth = m_depth;
    c.slot = slot;
    c.field = field;
    c.state = state;
    c.failed = false;
    c.failure.clear();
    c.text.clear();
    c.xhtml = xhtml;
    c.all.reset();
    c.div.reset();
    c.divDepth = 0;
    if (xhtml) {
      // The strings may hold leftovers or be moved-from, so they are emptied before new writers
      // are bound to them.
      c.allMarkup.clear();
      c.divMarkup.clear();
      c.all.emplace(c.allMarkup, m_parser, field);
      c.div.emplace(c.divMarkup, m_parser, field);
    }
  }

  // An Atom text as its type says: "html" is markup, as RSS texts are;
  // "xhtml" is the markup inside its div; any other (the default "text") is
  // plain text.
  void AtomText(Slot slot, std::string_view field, std::span<const XmlAttribute> attributes) {
    if (m_taken[slot]) return;
    m_taken[slot] = true;
    std::string_view kind = "text";
    // Declared outside the block below because kind is a view into it.
    std::optional<std::string> type;
    if (const XmlAttribute* attribute = AttributeNamed(attributes, "type")) {
      type = m_parser.ValueText(attribute->rawValue, MaxFieldBytes);
      if (!type) {
        // The collection is started before it is failed: Fail takes the field's name from it, and
        // the end tag then stores the failure in the slot.
        Collect(slot, field, OwnedText::State::Present);
        return Fail();
      }
      kind = TrimmedXmlBlanks(*type);
    }
    // The comparison is exact after trimming, so " html " is markup but "HTML" is plain text.
    if (kind == "html") {
      Collect(slot, field, OwnedText::State::Present);
    } else if (kind == "xhtml") {
      Collect(slot, field, OwnedText::State::Present, true);
    } else {
      Collect(slot, field, OwnedText::State::PlainText);
    }
  }

  // The href of the first link whose rel is absent or "alternate"; a link
  // without one leaves the entry's id to stand for it.
  void AtomLink(std::span<const XmlAttribute> attributes) {
    if (m_linkDecided) return;
    OwnedText& link = m_slots[LinkSlot];
    // A value that is too large, of rel or href alike, decides the link as failed, so no later
    // link replaces it.
    const auto value = [&](const XmlAttribute* attribute) {
      std::optional<std::string> text = m_parser.ValueText(attribute->rawValue, MaxFieldBytes);
      if (!text) {
        link = {OwnedText::State::Failed, LargerText("link")};
        m_linkDecided = true;
      }
      return text;
    };
    if (const XmlAttribute* rel = AttributeNamed(attributes, "rel")) {
      const std::optional<std::string> text = value(rel);
      // A link with another rel, such as "self", returns with nothing decided, and the next link
      // gets its turn.
      if (!text || TrimmedXmlBlanks(*text) != "alternate") return;
    }
    m_linkDecided = true;
    if (const XmlAttribute* href = AttributeNamed(attributes, "href")) {
      if (std::optional<std::string> text = value(href)) {
        link = {OwnedText::State::Present, std::move(*text)};
        m_linkHasHref = true;
      }
    }
  }

  // divDepth is 0 before the div and -1 after it, so the first test rules out both.
  bool InDiv() const { return m_collector.divDepth > 0 && m_depth >= m_collector.divDepth; }

  void CollectStart(std::string_view name, std::string_view prefix, std::string_view uri,
                    std::span<const XmlAttribute> attributes) {
    Collector& c = m_collector;
    if (c.failed || !c.xhtml) return;
    try {
      // Only the first XHTML div directly inside the field counts. Its own tags go to the whole
      // markup alone, which leaves the div's string with just the content.
      if (m_depth == c.depth + 1 && c.divDepth == 0 && uri == XhtmlNamespace && name == "div") {
        c.all->Start(name, prefix, uri, attributes);
        c.divDepth = m_depth;
      } else {
        c.all->Start(name, prefix, uri, attributes);
        if (InDiv()) c.div->Start(name, prefix, uri, attributes);
      }
      CheckMarkupSize();
    } catch (const FeedError& e) {
      Fail(e.what());
    }
  }

  void CollectEnd() {
    Collector& c = m_collector;
    if (c.failed || !c.xhtml) return;
    // m_depth has not been lowered yet, so it equals divDepth at the div's own end tag. The -1
    // keeps a second div from being taken and still tells EndCollector that there was one.
    if (m_depth == c.divDepth) {
      c.divDepth = -1;
    } else if (InDiv()) {
      c.div->End();
    }
    c.all->End();
    CheckMarkupSize();
  }

  // Called after the writing, so a string may pass the limit by one event's output before the
  // field fails.
  void CheckMarkupSize() {
    if (m_collector.allMarkup.size() > MaxFieldBytes ||
        m_collector.divMarkup.size() > MaxFieldBytes)
      Fail();
  }

  // The collector stays active after a failure, so that depths are still matched up to the field's
  // end tag, where the failure is stored. The checks of failed keep the writers from being used
  // meanwhile.
  void Fail(std::string failure = {}) {
    Collector& c = m_collector;
    c.failed = true;
    wantsText = false;
    c.failure = failure.empty() ? LargerText(c.field) : std::move(failure);
    c.text = {};
    c.allMarkup = {};
    c.divMarkup = {};
  }

  void EndCollector() {
    Collector& c = m_collector;
    OwnedText& field = m_slots[c.slot];
    if (c.failed) {
      field = {OwnedText::State::Failed, std::move(c.failure)};
    } else if (c.xhtml) {
      // Any value but 0 means a div was found, and its inner markup is the text; without one, all
      // the field's markup is.
      field = {OwnedText::State::Present, std::move(c.divDepth != 0 ? c.divMarkup : c.allMarkup)};
    } else {
      field = {c.state, std::move(c.text)};
    }
    c.active = false;
    wantsText = false;
    c.all.reset();
    c.div.reset();
  }

  // Keeps the total of a load's texts within MaxLoadTextBytes.
  void Count(OwnedText& text) {
    if (text.state == OwnedText::State::Absent || text.state == OwnedText::State::Failed) return;
    // The total is never lowered, so once it passes the limit each later text fails too. Texts
    // that are absent or already failed add nothing.
    m_textBytes += text.text.size();
    if (m_textBytes > MaxLoadTextBytes) {
      text = {OwnedText::State::Failed,
              "The texts of the feed are larger than " + SizeText(MaxLoadTextBytes) + " in all"};
    }
  }

  // The title decides whether the item is written at all: a missing, failed or excessive one ends
  // the listing with a failure. Failures in the other fields stay within the item and are written
  // with it.
  void EndItem() {
    m_inItem = false;
    OwnedText title = std::move(m_slots[TitleSlot]);
    Count(title);
    if (title.state == OwnedText::State::Absent) {
      m_failure = "Item " + std::to_string(m_count) + " of the feed has no title";
    } else if (title.state == OwnedText::State::Failed) {
      m_failure = title.text;
    } else if ((m_titleBytes += title.text.size()) > MaxTitleBytes) {
      m_failure = "The titles of the feed are larger than " + SizeText(MaxTitleBytes) + " in all";
    }
    if (m_failure) {
      m_listing = false;
      return;
    }
    OwnedText link, description;
    if (m_format == FeedFormat::Atom) {
      link = LinkOfEntry();
      // A summary wins by being there, even when it is empty or failed; content is used only for
      // an entry without one.
      description = std::move(m_taken[SummarySlot] ? m_slots[SummarySlot] : m_slots[ContentSlot]);
    } else {
      link = std::move(m_slots[LinkSlot]);
      description = std::move(m_slots[DescriptionSlot]);
    }
    OwnedText date = std::move(m_slots[DateSlot]);
    // The order matters at the limit: if the description passes the total, the date fails too, but
    // the link is kept.
    Count(link);
    Count(description);
    Count(date);
    // The views refer to the local texts above, which live until this method returns.
    m_out.Item({title.View(), link.View(), date.View(), description.View()});
    m_flush(m_out);
  }

  // Without a link of its own, an entry's id when it is a web address.
  OwnedText LinkOfEntry() {
    // A link that failed is returned as it is, so its failure is reported and not hidden behind
    // the id.
    if (m_linkHasHref || m_slots[LinkSlot].state == OwnedText::State::Failed)
      return std::move(m_slots[LinkSlot]);
    OwnedText& id = m_slots[IdSlot];
    if (id.state == OwnedText::State::Failed) return std::move(id);
    if (id.state == OwnedText::State::Absent) return {};
    const std::string_view trimmed = TrimmedXmlBlanks(id.text);
    // Blanks are ignored only for this test, and the id is returned untrimmed. The schemes must be
    // in lower case; an id such as a "urn:" name leaves the entry without a link.
    if (trimmed.starts_with("http://") || trimmed.starts_with("https://"))
      return {OwnedText::State::Present, std::move(id.text)};
    return {};
  }

  std::string m_source;
  ItemStreamWriter& m_out;
  std::function<void(ItemStreamWriter&)> m_flush;
  PushParser m_parser;
  // The document's first bytes as they came, for recognising a page and finding the feed addresses
  // in it.
  std::string m_head;
  bool m_htmlPage = false;

  FeedFormat m_format = FeedFormat::Other;
  OtherRoot m_other;
  int m_depth = 0;
  bool m_inChannel = false;
  std::size_t m_count = 0;
  bool m_listing = true;
  // Set at most once, because setting it also ends the listing.
  std::optional<std::string> m_failure;
  std::size_t m_titleBytes = 0, m_textBytes = 0;

  bool m_inItem = false;
  int m_itemDepth = 0;
  std::string m_itemUri;
  std::array<OwnedText, SlotCount> m_slots;
  std::array<bool, SlotCount> m_taken{};
  bool m_linkDecided = false;
  bool m_linkHasHref = false;
  Collector m_collector;
};

namespace {

// Reads a document held in memory into a result in this process.
std::shared_ptr<const RuvoDocument> ReadDocument(std::string_view bytes,
                                                 const std::string& sourceName) {
  ItemStreamWriter writer;
  ItemStreamReader reader;
  FeedReader feed(sourceName, writer, [&reader](ItemStreamWriter& out) {
    // The whole document is fed in one call, so this hand-over after each item is what keeps the
    // written items from piling up in the writer.
    if (out.Pending() >= ParseSliceBytes) reader.Feed(out.Take());
  });
  feed.Feed(bytes);
  feed.Finish();
  // Finish has just written the count and the end, so the remainder must reach the reader before
  // its own Finish.
  reader.Feed(writer.Take());
  return reader.Finish();
}

}  // namespace

FeedReader::FeedReader(std::string sourceName, ItemStreamWriter& out,
                       std::function<void(ItemStreamWriter&)> flush)
    : m_listing(std::make_unique<Listing>(std::move(sourceName), out, std::move(flush))) {}

// Defined here because destroying the unique_ptr needs the complete Listing type.
FeedReader::~FeedReader() = default;

void FeedReader::Feed(std::string_view piece) { m_listing->Feed(piece); }

bool FeedReader::IsWebPage() const { return m_listing->IsWebPage(); }

bool FeedReader::Enough() const { return m_listing->Enough(); }

void FeedReader::Finish() { m_listing->Finish(); }

std::optional<std::string> TextOf(const ItemText& text) {
  switch (text.state) {
    case ItemText::State::Present:
    case ItemText::State::PlainText:
      return std::string(text.text);
    // The stored text is the failure's message, so reading a failed field throws it; an absent
    // field gives nothing.
    case ItemText::State::Failed:
      throw FeedError(std::string(text.text));
    default:
      return std::nullopt;
  }
}

const FeedItem* RuvoItemTable::Item(std::size_t position) const {
  // Checked against the listed items, which can be fewer than the document's item count when the
  // listing stopped early.
  if (!m_document || position >= m_document->listed.size()) return nullptr;
  return &m_document->listed[position];
}

std::shared_ptr<const RuvoDocument> ParseRuvoDocument(std::string_view bytes,
                                                      const std::string& sourceName) {
  return ReadDocument(bytes, sourceName);
}

void ListHeadlines(const std::shared_ptr<const RuvoDocument>& document, RuvoItemTable& table,
                   const std::function<void(std::string_view)>& appendTitle) {
  // The table is set before any title is passed on and before the throw, so after a listing
  // failure the items listed until then can still be looked up. A null document empties the table.
  table.m_document = document;
  table.m_size = document ? document->itemCount : 0;
  if (!document) return;
  for (const FeedItem& item : document->listed) appendTitle(item.title.text);
  if (document->listingFailure) throw FeedError(*document->listingFailure);
}

HeadlineDetails GetHeadlineDetails(const std::optional<RuvoItemTable>& table,
                                   std::int16_t position) {
  if (!table) throw FeedError("No feed has been loaded yet");
  const std::string where = "The headline at position " + std::to_string(position);
  // Positions start at 0, so the 32767 headlines a load may list end at 32766, within
  // std::int16_t. Negative ones are sorted out before the cast would turn them into huge numbers.
  const FeedItem* item = position < 0 ? nullptr : table->Item(static_cast<std::size_t>(position));
  if (item == nullptr)
    throw FeedError("There is no headline at position " + std::to_string(position));
  // An absent field is reported with its position, while a failed one throws its own message from
  // TextOf. The calls below run in order, so the title's problem is reported before the
  // description's or the link's.
  const auto required = [&](const ItemText& text, std::string_view name) {
    std::optional<std::string> value = TextOf(text);
    if (!value) throw FeedError(where + " has no " + std::string(name));
    return std::move(*value);
  };
  const auto plain = [](const ItemText& text) { return text.state == ItemText::State::PlainText; };
  HeadlineDetails details;
  details.Title = required(item->title, "title");
  details.Description = required(item->description, "description");
  details.Link = required(item->link, "link");
  // Only an absent date is replaced; a failed one still throws.
  details.DateText = TextOf(item->date).value_or(NoDateText);
  details.TitleIsPlainText = plain(item->title);
  details.DateIsPlainText = plain(item->date);
  details.DescriptionIsPlainText = plain(item->description);
  return details;
}

}  // namespace feeds

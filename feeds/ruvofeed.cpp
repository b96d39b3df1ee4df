// SPDX-License-Identifier: MIT
#include "feeds/ruvofeed.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <iterator>
#include <span>
#include <utility>

#include "common/text.h"
#include "feeds/failuretext.h"
#include "feeds/htmltext.h"
#include "feeds/itemstream.h"
#include "feeds/listing.h"
#include "feeds/pushparser.h"
#include "feeds/urlresolve.h"
#include "feeds/webpage.h"

namespace feeds {

namespace {

// Namespace names are compared byte for byte throughout, with no folding of case and no trimming,
// so each spelling that should be accepted needs its own constant.
constexpr std::string_view DcNamespace = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view RdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view Rss10Namespace = "http://purl.org/rss/1.0/";
constexpr std::string_view Rss090Namespace = "http://my.netscape.com/rdf/simple/0.9/";
// The namespace of 0.90 as some of its feeds wrote it.
constexpr std::string_view Rss090OtherNamespace = "http://channel.netscape.com/rdf/simple/0.9/";
constexpr std::string_view AtomNamespace = "http://www.w3.org/2005/Atom";
constexpr std::string_view Atom03Namespace = "http://purl.org/atom/ns#";
constexpr std::string_view XhtmlNamespace = "http://www.w3.org/1999/xhtml";
constexpr std::string_view XmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view ContentNamespace = "http://purl.org/rss/1.0/modules/content/";
constexpr std::string_view MediaNamespace = "http://search.yahoo.com/mrss/";
// Media RSS as some feeds name it, without the final slash.
constexpr std::string_view MediaOtherNamespace = "http://search.yahoo.com/mrss";

// The head of a description that names an item without a title, in characters.
constexpr std::size_t UntitledHeadCharacters = 80;
// Longer than any address a page uses: a longer xml:base is left out, and a
// longer enclosure, so that nested bases and many enclosures stay small
// beside the feed's own texts.
constexpr std::size_t MaxBaseBytes = std::size_t{8} << 10;
// Limits each enclosure attribute on its own and then the sum of address, type and length.
constexpr std::size_t MaxEnclosureBytes = std::size_t{64} << 10;

// Returns a view into the argument, so the caller has to keep the underlying text alive. Blanks
// inside the text stay: " a b \n" gives "a b", and a text of blanks alone gives an empty view.
std::string_view TrimmedXmlBlanks(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The field name goes into the message as it is, so the names passed to Collect are worded for the
// reader of the message and are not always the element's name.
std::string LargerText(std::string_view field) {
  return "The " + std::string(field) + " of an item is larger than " + SizeText(MaxFieldBytes);
}

// Only the first argument is folded, so the second must already be in lower case. Comparing the
// sizes first keeps std::equal from reading past the end of the second text.
bool IsNoCase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
           // The cast matters: std::tolower is undefined for a negative char, which bytes above
           // 0x7f are where char is signed.
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// What a root element that no format reads says of its document.
OtherRoot OtherRootOf(std::string_view name, std::string_view prefix, std::string_view uri) {
  OtherRoot other;
  other.name = prefix.empty() ? std::string(name) : std::string(prefix) + ":" + std::string(name);
  other.namespaceUri = uri;
  // A page is recognized in any case and under any namespace, while an outline list must be
  // exactly "opml" with no namespace. Any other name leaves the kind at its default.
  if (IsNoCase(name, "html")) {
    other.kind = OtherRoot::Kind::HtmlPage;
  } else if (name == "opml" && uri.empty()) {
    other.kind = OtherRoot::Kind::OpmlList;
  }
  return other;
}

// With the default empty uri this finds only attributes in no namespace, so a prefixed attribute
// with the same local name is not mistaken for the plain one. The pointer refers into the given
// span and lasts no longer than it does.
const XmlAttribute* AttributeNamed(std::span<const XmlAttribute> attributes, std::string_view name,
                                   std::string_view uri = {}) {
  for (const XmlAttribute& attribute : attributes) {
    if (attribute.uri == uri && attribute.localName == name) return &attribute;
  }
  return nullptr;
}

// Looks at the very start of the text, so callers trim blanks first. The scheme may be in any
// case.
bool IsWebAddress(std::string_view text) {
  return html::StartsWithNoCase(text, "http://") || html::StartsWithNoCase(text, "https://");
}

// Whether an Atom 1.0 content type is a media type whose content is base64
// (RFC 4287 4.1.3.3): not a text type, and not XML.
bool IsBase64Type(std::string_view type) {
  // A type without a slash, such as "text" or "html", is no media type and gives false.
  // "image/png" gives true, while "image/svg+xml" gives false because its content is markup in the
  // feed itself.
  const std::string lower = common::AsciiLowercase(type);
  if (lower.find('/') == std::string::npos || lower.starts_with("text/")) return false;
  return !lower.ends_with("/xml") && !lower.ends_with("+xml");
}

// The bytes base64 text stands for, white space skipped; nothing where the
// text holds another character.
std::optional<std::string> DecodedBase64(std::string_view text) {
  // Four characters of 6 bits fill 24 bits, written out as three bytes. "TWFu" gives "Man" in one
  // full group; "TWE=" stops at the padding with three characters held, and the code after the
  // loop writes the two bytes "Ma".
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    if (c >= '0' && c <= '9') value = c - '0' + 52;
    // The two characters that differ in the URL-safe alphabet are taken too, so text in either
    // alphabet decodes.
    if (c == '+' || c == '-') value = 62;
    if (c == '/' || c == '_') value = 63;
    // Padding ends the text: whatever follows the first "=" is neither decoded nor checked.
    if (c == '=') break;
    if (value < 0) {
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      return std::nullopt;
    }
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      out += static_cast<char>(bits >> 16 & 0xff);
      out += static_cast<char>(bits >> 8 & 0xff);
      out += static_cast<char>(bits & 0xff);
      bits = 0;
      count = 0;
    }
  }
  // Two characters hold 12 bits, of which the upper 8 are a byte: "TQ" is 19 and 16, so bits is
  // 1232, and 1232 >> 4 is 77, "M". Three hold 18 bits and give two bytes. One left over holds
  // only 6 bits and adds nothing.
  if (count == 2) out += static_cast<char>(bits >> 4 & 0xff);
  if (count == 3) {
    out += static_cast<char>(bits >> 10 & 0xff);
    out += static_cast<char>(bits >> 2 & 0xff);
  }
  return out;
}

// Other stands both for a root that no format reads and for the time before the root has arrived.
enum class FeedFormat { Rss2, Rss1, Atom, Other };

// A text being read: the reader's own copy, until the item is written.
struct OwnedText {
  using State = ItemText::State;
  // Absent is not the same as Present with empty text: an empty element was given, and the
  // fallbacks that test for Absent do not replace it. In the Failed state the text holds the
  // failure message instead of the field.
  State state = State::Absent;
  std::string text;
  ItemText View() const { return {state, text}; }
};

// The fields an item's children can give, each taken from the first child
// that its format's rule names.
enum Slot {
  // The values index both m_slots and m_taken, and SlotCount sizes those arrays, so it must stay
  // last. Slots that a format does not use remain Absent for its items.
  TitleSlot,
  LinkSlot,
  DescriptionSlot,
  DateSlot,
  SummarySlot,
  ContentSlot,
  IdSlot,
  EncodedSlot,
  MediaDescriptionSlot,
  GuidSlot,
  SlotCount
};

// An enclosure being read: the reader's own copy.
struct OwnedEnclosure {
  std::string url, type, length;
};

}  // namespace

// The listing: the parser's events in, the items' texts out, while the
// document streams. An item's field is the text content of the first child
// its format's rule names (all character data inside it, entities resolved,
// CDATA included), or for Atom's xhtml texts the markup inside their div.
class FeedReader::Listing final : public XmlEvents {
 public:
  // A source name without a URL scheme is taken for a path and turned into a file URL, so that
  // relative links in a local document still have something to resolve against. An empty name
  // stays an empty base.
  Listing(std::string sourceName, ItemStreamWriter& out,
          std::function<void(ItemStreamWriter&)> flush)
      : m_source(std::move(sourceName)),
        m_out(out),
        m_flush(std::move(flush)),
        m_parser(m_source, *this),
        m_documentBase(m_source.empty() || HasUrlScheme(m_source) ? m_source
                                                                  : FileUrlOfPath(m_source)) {}

  // Bases and links are resolved as their elements arrive, so a new address affects only what is
  // read after this call. An empty address keeps the base made from the source name.
  void SetResponse(std::string address, std::string charset) {
    if (!address.empty()) m_documentBase = std::move(address);
    m_parser.SetTransportCharset(std::move(charset));
  }

  // The first MaxPageHeadBytes bytes are kept beside the parsing, because a failed parse has to be
  // judged by how the document began. The piece is added before it is parsed, so the check in the
  // handler also sees the bytes that caused the failure. Once the head is full the count is 0 and
  // nothing more is added.
  void Feed(std::string_view piece) {
    m_head.append(piece.substr(0, MaxPageHeadBytes - std::min(m_head.size(), MaxPageHeadBytes)));
    if (m_htmlPage) return;
    try {
      m_parser.Feed(piece);
    } catch (const FeedError&) {
      // A web page is often not well-formed XML. Its parse error is held back here, and Finish
      // reports the page with the feed addresses found in its head; an error in any other document
      // goes on to the caller.
      if (!BeginsAsHtml(m_head)) throw;
      m_htmlPage = true;
    }
  }

  bool IsWebPage() const { return m_htmlPage; }
  // For a page, only the head is of use, so once it is full more bytes change nothing. For a feed
  // this stays false, since its items may come at any point.
  bool Enough() const { return m_htmlPage && m_head.size() >= MaxPageHeadBytes; }

  // Ends in one of three ways: a web page throws; a well-formed document with a foreign root
  // writes a count of 0 and an explanation as its end; a feed writes its count and the listing's
  // failure, if there was one.
  void Finish() {
    if (!m_htmlPage) {
      try {
        m_parser.Finish();
      } catch (const FeedError&) {
        // A short or cut-off page may fail only when the parser is told that the input is over, so
        // the check made in Feed is repeated.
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
      m_out.End(NotAFeedText(m_source, m_other,
                             m_other.kind == OtherRoot::Kind::HtmlPage
                                 ? PageFeedAddresses(m_head, m_source)
                                 : std::vector<std::string>{}));
      return;
    }
    // The count takes in items that were not listed, because BeginItem goes on counting after a
    // failure. It can therefore be larger than the number of items written.
    m_out.Count(m_count);
    m_out.End(m_failure);
  }

  void StartElement(std::string_view name, std::string_view prefix, std::string_view uri,
                    std::span<const XmlAttribute> attributes) override {
    // The root has depth 1. The base is stored before the element is handled, so an element's own
    // xml:base already applies to its own attributes.
    ++m_depth;
    if (const XmlAttribute* base = AttributeNamed(attributes, "base", XmlNamespace)) {
      if (std::optional<std::string> text = m_parser.ValueText(base->rawValue, MaxBaseBytes)) {
        std::string resolved = ResolveReference(Base(), *text);
        // An oversized base is not stored, and the enclosing one stays in effect for this element
        // and its children.
        if (resolved.size() <= MaxBaseBytes) m_bases.emplace_back(m_depth, std::move(resolved));
      }
    }
    // Inside a field, child elements are content and not fields of the item, so a "title" within a
    // description cannot start a title. The xml:base above is still recorded, which keeps the
    // stack in step with EndElement.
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
        // Recomputed for each child of the root, so the flag is true only while the current one is
        // a channel. In rss, channel, item, title the depths are 1, 2, 3 and 4: the item begins at
        // 3, and its title is read as a field at 4.
        if (m_depth == 2) m_inChannel = uri.empty() && name == "channel";
        if (m_depth == 3 && m_inChannel && uri.empty() && name == "title") BeginChannelTitle(false);
        if (m_depth == 3 && m_inChannel && uri.empty() && name == "item") BeginItem({});
        break;
      case FeedFormat::Rss1:
        // Items belong beside the channel; some feeds put them inside it.
        if (m_depth == 2) m_inChannel = name == "channel" && IsRss1Namespace(uri);
        if (m_depth == 3 && m_inChannel && name == "title" && IsRss1Namespace(uri))
          BeginChannelTitle(false);
        if ((m_depth == 2 || (m_depth == 3 && m_inChannel)) && name == "item" &&
            IsRss1Namespace(uri))
          BeginItem(uri);
        break;
      case FeedFormat::Atom:
        // Entries must be in the root's own namespace, so elements of the two Atom versions are
        // not mixed in one document.
        if (m_depth == 2 && name == "entry" && uri == m_atomUri) BeginItem(uri);
        if (m_depth == 2 && name == "title" && uri == m_atomUri) {
          const std::optional<std::string> type = Attribute(attributes, "type");
          const std::string kind = common::AsciiLowercase(type ? TrimmedXmlBlanks(*type) : "");
          // Looking for "html" anywhere in the type covers "html", "xhtml" and "text/html" alike;
          // any other type makes the title plain text.
          BeginChannelTitle(kind.find("html") == std::string::npos);
        }
        break;
      case FeedFormat::Other:
        break;
    }
    if (m_inItem && m_depth == m_itemDepth + 1) {
      // Set anew at each direct child of the item, so a grandchild is read as media only when its
      // own parent is the group. For the item element itself neither condition holds, because
      // BeginItem has just set m_itemDepth to the current depth.
      m_inMediaGroup = IsMediaNamespace(uri) && name == "group";
      Field(name, uri, attributes);
    } else if (m_inItem && m_inMediaGroup && m_depth == m_itemDepth + 2) {
      MediaField(name, uri, attributes);
    }
  }

  // The order matters. EndItem reads Base(), so the item's own xml:base must still be on the stack
  // and is popped afterwards; the depth goes down last, because each comparison here uses the
  // depth of the element being closed.
  void EndElement() override {
    if (m_channelTitleDepth == m_depth) EndChannelTitle();
    if (m_collector.active) {
      if (m_depth == m_collector.depth) {
        EndCollector();
      } else {
        CollectEnd();
      }
    } else if (m_inItem && m_depth == m_itemDepth) {
      EndItem();
    }
    if (!m_bases.empty() && m_bases.back().first == m_depth) m_bases.pop_back();
    --m_depth;
  }

  void Text(std::string_view text) override {
    if (m_channelTitleDepth != 0) {
      // A long channel title is cut without a failure, unlike an item's field, which fails as a
      // whole when it passes its limit.
      m_channelTitle.append(
          text.substr(0, std::min(text.size(), MaxChannelTitleBytes - m_channelTitle.size())));
      return;
    }
    if (!m_collector.active || m_collector.failed) return;
    Collector& c = m_collector;
    try {
      if (!c.xhtml) {
        if (text.size() > MaxFieldBytes - c.text.size()) return Fail();
        c.text.append(text);
        return;
      }
      // The markup is written twice, once for the whole element and once for the inside of its
      // div, since it is not known until the end tag whether a div will come.
      c.all->Text(text);
      if (InDiv()) c.div->Text(text);
      CheckMarkupSize();
    } catch (const FeedError& e) {
      // A failure while writing markup is confined to this field, and the rest of the feed goes on
      // being read.
      Fail(e.what());
    }
  }

  void EntityReference(const EntityContent* content) override {
    if (m_channelTitleDepth != 0) {
      // The result is ignored here because a cut title is acceptable; for a field below, a false
      // result fails it.
      if (content != nullptr) content->AppendText(m_channelTitle, MaxChannelTitleBytes);
      return;
    }
    if (!m_collector.active || m_collector.failed) return;
    Collector& c = m_collector;
    if (!c.xhtml) {
      if (content != nullptr && !content->AppendText(c.text, MaxFieldBytes)) Fail();
      return;
    }
    // Both writers are told of the reference even when it has no content to add, so it still
    // counts as a child of the open element.
    c.all->Child();
    if (content != nullptr && !content->AppendMarkup(c.all->Out(), MaxFieldBytes)) return Fail();
    if (InDiv()) {
      c.div->Child();
      if (content != nullptr && !content->AppendMarkup(c.div->Out(), MaxFieldBytes)) return Fail();
    }
  }

  void OtherNode() override {
    if (!m_collector.active || m_collector.failed || !m_collector.xhtml) return;
    m_collector.all->Child();
    if (InDiv()) m_collector.div->Child();
  }

  // The most of a feed's own title read: a label takes its head alone.
  static constexpr std::size_t MaxChannelTitleBytes = std::size_t{64} << 10;

  // The first title wins, even when it turns out to be empty. Nothing is begun while an item or a
  // field is being read.
  void BeginChannelTitle(bool plainText) {
    if (m_channelTitleSeen || m_inItem || m_collector.active) return;
    m_channelTitleSeen = true;
    m_channelTitleDepth = m_depth;
    m_channelTitlePlain = plainText;
    wantsText = true;
  }

  void EndChannelTitle() {
    m_channelTitleDepth = 0;
    wantsText = false;
    const std::string visible = html::VisibleText(m_channelTitle, m_channelTitlePlain);
    // Titles that are blank once markup is removed are not announced. The 120 limits the
    // characters passed on, after the visible text was taken from the whole collected title.
    if (!visible.empty()) m_out.ChannelTitle(html::HeadOfText(visible, 120));
    m_channelTitle.clear();
  }

 private:
  // The text of one field being read, from its start tag to its end tag.
  struct Collector {
    // Stays true after a failure until the end tag comes, so that the rest of a failed field is
    // still skipped as content.
    bool active = false;
    // Depth of the field's own element; EndElement compares it with m_depth to tell the field's
    // end from that of a child.
    int depth = 0;
    Slot slot = TitleSlot;
    std::string_view field;
    OwnedText::State state = OwnedText::State::Present;
    bool failed = false;
    std::string failure;
    std::string text;
    // For an xhtml text: the markup of all its content, and of its div's.
    bool xhtml = false;
    // Base64 text, decoded at its end (as plain text unless markup).
    bool base64 = false;
    // The writers below append to these strings, so Collect clears the strings before it builds
    // the writers.
    std::string allMarkup, divMarkup;
    std::optional<MarkupWriter> all, div;
    int divDepth = 0;  // the div's depth while inside it, -1 after it
  };

  void Root(std::string_view name, std::string_view prefix, std::string_view uri) {
    if (uri.empty() && name == "rss") {
      m_format = FeedFormat::Rss2;
    } else if (uri == RdfNamespace && name == "RDF") {
      m_format = FeedFormat::Rss1;
    } else if ((uri == AtomNamespace || uri == Atom03Namespace) && name == "feed") {
      m_format = FeedFormat::Atom;
      // Both Atom versions share one format value; this URI tells them apart later and is what
      // entries and their fields are matched against.
      m_atomUri = uri;
    } else {
      m_format = FeedFormat::Other;
      m_other = OtherRootOf(name, prefix, uri);
    }
  }

  void BeginItem(std::string_view uri) {
    ++m_count;
    // Items 1 to 32767 are listed; item 32768 sets the failure and stops the listing. It and those
    // after it are counted but not read, since m_inItem stays false for them.
    if (m_listing && m_count > static_cast<std::size_t>(MaxHeadlines)) {
      m_failure = "The feed has more than " + std::to_string(MaxHeadlines) + " headlines";
      m_listing = false;
    }
    if (!m_listing) return;
    m_inItem = true;
    m_itemDepth = m_depth;
    // RSS 1 fields must have the namespace of their item, whichever of the accepted ones that is.
    m_itemUri = uri;
    // All that belongs to one item is reset here. Anything left over would let the previous item's
    // link, guid or enclosures appear in this one, so a new per-item member needs its reset here
    // too.
    for (OwnedText& slot : m_slots) slot = {};
    m_taken.fill(false);
    m_linkDecided = false;
    m_linkHasHref = false;
    m_linkBase.clear();
    m_guidIsPermalink = true;
    m_enclosures.clear();
    m_inMediaGroup = false;
  }

  static bool IsMediaNamespace(std::string_view uri) {
    return uri == MediaNamespace || uri == MediaOtherNamespace;
  }

  static bool IsRss1Namespace(std::string_view uri) {
    return uri == Rss10Namespace || uri == Rss090Namespace || uri == Rss090OtherNamespace;
  }

  // The base in effect at the current element.
  const std::string& Base() const {
    // Inner bases were already resolved against outer ones when they were stored, so the last
    // entry is complete by itself.
    return m_bases.empty() ? m_documentBase : m_bases.back().second;
  }

  // Nothing is returned both for a missing attribute and for one over the limit. Callers that must
  // tell the two apart use AttributeNamed and ValueText themselves, as AtomText and AtomLink do.
  std::optional<std::string> Attribute(std::span<const XmlAttribute> attributes,
                                       std::string_view name) const {
    const XmlAttribute* attribute = AttributeNamed(attributes, name);
    if (attribute == nullptr) return std::nullopt;
    return m_parser.ValueText(attribute->rawValue, MaxFieldBytes);
  }

  // An enclosure's address (resolved), type and length, kept when it has an
  // address and the three fit in MaxEnclosureBytes.
  void AddEnclosure(std::span<const XmlAttribute> attributes, std::string_view urlName,
                    std::string_view lengthName) {
    // Enclosures beyond the limit are left out without failing the item, and so are those that are
    // too large.
    if (m_enclosures.size() >= MaxEnclosuresPerItem) return;
    const auto value = [&](std::string_view name) -> std::optional<std::string> {
      const XmlAttribute* attribute = AttributeNamed(attributes, name);
      // A missing attribute gives an empty string and an oversized one gives nothing, so an
      // enclosure without a type or length is kept while one with a huge type is dropped.
      if (attribute == nullptr) return std::string();
      return m_parser.ValueText(attribute->rawValue, MaxEnclosureBytes);
    };
    const std::optional<std::string> url = value(urlName);
    if (!url || TrimmedXmlBlanks(*url).empty()) return;
    const std::optional<std::string> type = value("type"), length = value(lengthName);
    if (!type || !length) return;
    OwnedEnclosure enclosure{ResolveReference(Base(), *url), *type, *length};
    // Checked again after resolving, because joining with the base can make the address longer
    // than what was written, and because the limit is on the three together.
    if (enclosure.url.size() + enclosure.type.size() + enclosure.length.size() > MaxEnclosureBytes)
      return;
    m_enclosures.push_back(std::move(enclosure));
  }

  // What media:content and media:description give, in an item or its media:group.
  void MediaField(std::string_view name, std::string_view uri,
                  std::span<const XmlAttribute> attributes) {
    if (!IsMediaNamespace(uri)) return;
    if (name == "content") AddEnclosure(attributes, "url", "fileSize");
    // One slot serves the item and its media groups, so the first description in document order
    // wins wherever it stands. Only the exact type "html" makes it markup.
    if (name == "description" && !m_taken[MediaDescriptionSlot]) {
      m_taken[MediaDescriptionSlot] = true;
      const std::optional<std::string> type = Attribute(attributes, "type");
      Collect(MediaDescriptionSlot, "description",
              type && TrimmedXmlBlanks(*type) == "html" ? OwnedText::State::Present
                                                        : OwnedText::State::PlainText);
    }
  }

  void Field(std::string_view name, std::string_view uri,
             std::span<const XmlAttribute> attributes) {
    // The slot is marked as taken when the element starts, not when it gives text. An empty or
    // failed first element therefore still blocks later ones. Names that share a slot, such as
    // pubDate and the Dublin Core date, compete by document order.
    const auto take = [&](Slot slot, std::string_view field,
                          OwnedText::State state = OwnedText::State::Present) {
      if (m_taken[slot]) return;
      m_taken[slot] = true;
      Collect(slot, field, state);
    };
    switch (m_format) {
      case FeedFormat::Rss2:
        if (uri.empty()) {
          if (name == "title") take(TitleSlot, "title");
          if (name == "link" && !m_taken[LinkSlot]) {
            // The base is stored now because an xml:base on the link element itself is gone by the
            // time EndItem resolves the link. The test above keeps a second link from replacing
            // the first one's base.
            m_linkBase = Base();
            take(LinkSlot, "link");
          }
          if (name == "description") take(DescriptionSlot, "description");
          if (name == "pubDate") take(DateSlot, "date");
          if (name == "guid" && !m_taken[GuidSlot]) {
            const std::optional<std::string> permalink = Attribute(attributes, "isPermaLink");
            // A guid counts as a permalink when the attribute is missing or is exactly "true"; any
            // other value, "TRUE" included, turns it off.
            m_guidIsPermalink = !permalink || TrimmedXmlBlanks(*permalink) == "true";
            take(GuidSlot, "link");
          }
          if (name == "enclosure") AddEnclosure(attributes, "url", "length");
        } else if (uri == DcNamespace && name == "date") {
          take(DateSlot, "date");
        } else if (uri == ContentNamespace && name == "encoded") {
          take(EncodedSlot, "description");
        } else {
          MediaField(name, uri, attributes);
        }
        break;
      case FeedFormat::Rss1:
        if (uri == m_itemUri) {
          if (name == "title") take(TitleSlot, "title");
          if (name == "link" && !m_taken[LinkSlot]) {
            m_linkBase = Base();
            take(LinkSlot, "link");
          }
          if (name == "description") take(DescriptionSlot, "description");
        } else if (uri == DcNamespace && name == "date") {
          take(DateSlot, "date");
        } else if (uri == ContentNamespace && name == "encoded") {
          take(EncodedSlot, "description");
        } else {
          MediaField(name, uri, attributes);
        }
        break;
      case FeedFormat::Atom:
        if (IsMediaNamespace(uri)) MediaField(name, uri, attributes);
        // Media elements are handled above; what remains must be in the feed's own Atom namespace.
        if (uri != m_atomUri) break;
        if (name == "title") AtomText(TitleSlot, "title", attributes);
        if (name == "summary") AtomText(SummarySlot, "description", attributes);
        if (name == "content") AtomText(ContentSlot, "description", attributes);
        if (name == "link") AtomLink(attributes);
        if (name == "id") take(IdSlot, "link");
        // An Atom date is plain text; 0.3 names its dates otherwise.
        if (name == "updated" || name == "published" ||
            (m_atomUri == Atom03Namespace &&
             (name == "modified" || name == "issued" || name == "created")))
          take(DateSlot, "date", OwnedText::State::PlainText);
        break;
      case FeedFormat::Other:
        break;
    }
  }

  // Starts reading the current element as a field. The collector is reused for all fields, so each
  // flag is reset here, and a caller that wants base64 has to set it after this call.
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
    c.base64 = false;
    c.all.reset();
    c.div.reset();
    c.divDepth = 0;
    // Plain character data can go straight into the text. For xhtml there is no sink, because each
    // piece has to pass through Text to reach both writers.
    textSink = xhtml ? nullptr : &c.text;
    if (xhtml) {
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
    std::string_view kind = m_atomUri == Atom03Namespace ? "text/plain" : "text";
    std::optional<std::string> type;
    if (const XmlAttribute* attribute = AttributeNamed(attributes, "type")) {
      type = m_parser.ValueText(attribute->rawValue, MaxFieldBytes);
      if (!type) {
        // Collecting is begun and then failed at once, so the element's content is skipped as
        // usual and its end tag stores the failure in the slot.
        Collect(slot, field, OwnedText::State::Present);
        return Fail();
      }
      kind = TrimmedXmlBlanks(*type);
    }
    if (m_atomUri == Atom03Namespace) return Atom03Text(slot, field, kind, attributes);
    if (kind == "html") {
      Collect(slot, field, OwnedText::State::Present);
    } else if (kind == "xhtml") {
      Collect(slot, field, OwnedText::State::Present, true);
    } else {
      Collect(slot, field, OwnedText::State::PlainText);
      // Only content may be base64; a title or summary with such a type is read as plain text.
      m_collector.base64 = slot == ContentSlot && IsBase64Type(kind);
    }
  }

  // An Atom 0.3 text: its mode says how it is written ("xml", the default,
  // "escaped" or "base64"), its media type what it is.
  void Atom03Text(Slot slot, std::string_view field, std::string_view type,
                  std::span<const XmlAttribute> attributes) {
    // Mode and type work together: "text/html" with "escaped" is markup held as text,
    // "application/xhtml+xml" with "xml" is markup held as elements, and "text/plain" with "xml"
    // is plain text. In base64 the type still decides whether the decoded bytes are markup.
    const std::optional<std::string> modeText = Attribute(attributes, "mode");
    const std::string mode(modeText ? TrimmedXmlBlanks(*modeText) : "xml");
    const std::string lower = common::AsciiLowercase(type);
    const bool html = lower.find("html") != std::string::npos;
    if (mode == "xml" && html) {
      Collect(slot, field, OwnedText::State::Present, true);
    } else {
      Collect(slot, field, html ? OwnedText::State::Present : OwnedText::State::PlainText);
      m_collector.base64 = mode == "base64";
    }
  }

  // The href of the first link whose rel is absent or "alternate"; a link
  // without one leaves the entry's id to stand for it.
  void AtomLink(std::span<const XmlAttribute> attributes) {
    // Enclosure links are handled before the test of m_linkDecided, so they are collected even
    // after the entry's own link was found.
    if (const std::optional<std::string> rel = Attribute(attributes, "rel");
        rel && TrimmedXmlBlanks(*rel) == "enclosure") {
      AddEnclosure(attributes, "href", "length");
      return;
    }
    if (m_linkDecided) return;
    OwnedText& link = m_slots[LinkSlot];
    const auto value = [&](const XmlAttribute* attribute) {
      std::optional<std::string> text = m_parser.ValueText(attribute->rawValue, MaxFieldBytes);
      if (!text) {
        // An oversized rel or href settles the link as failed, and later links are not tried in
        // its place.
        link = {OwnedText::State::Failed, LargerText("link")};
        m_linkDecided = true;
      }
      return text;
    };
    if (const XmlAttribute* rel = AttributeNamed(attributes, "rel")) {
      const std::optional<std::string> text = value(rel);
      // A link with another rel, such as "self", leaves the choice open for the next one.
      if (!text || TrimmedXmlBlanks(*text) != "alternate") return;
    }
    // Decided before the href is looked at: a matching link without one ends the search, and
    // LinkOfEntry then turns to the id.
    m_linkDecided = true;
    if (const XmlAttribute* href = AttributeNamed(attributes, "href")) {
      if (std::optional<std::string> text = value(href)) {
        link = {OwnedText::State::Present, std::move(*text)};
        m_linkHasHref = true;
        m_linkBase = Base();
      }
    }
  }

  bool InDiv() const { return m_collector.divDepth > 0 && m_depth >= m_collector.divDepth; }

  void CollectStart(std::string_view name, std::string_view prefix, std::string_view uri,
                    std::span<const XmlAttribute> attributes) {
    Collector& c = m_collector;
    if (c.failed || !c.xhtml) return;
    try {
      // Only the first XHTML div directly under the field counts. Its start tag goes to the full
      // markup alone: for a div holding a paragraph, the full markup has both elements and
      // divMarkup only the paragraph.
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
    // At the div's own end only the full markup gets an end tag, since divMarkup never had the
    // start. The value -1 keeps a second div from being taken.
    if (m_depth == c.divDepth) {
      c.divDepth = -1;
    } else if (InDiv()) {
      c.div->End();
    }
    c.all->End();
    CheckMarkupSize();
  }

  // The size is looked at after writing, so the markup can pass the limit by the last piece before
  // Fail discards it.
  void CheckMarkupSize() {
    if (m_collector.allMarkup.size() > MaxFieldBytes ||
        m_collector.divMarkup.size() > MaxFieldBytes)
      Fail();
  }

  // Discards what was read and stops asking for text, but leaves the collector active.
  // EndCollector must still run at the field's end tag to store the failure.
  void Fail(std::string failure = {}) {
    Collector& c = m_collector;
    c.failed = true;
    wantsText = false;
    textSink = nullptr;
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
      // A nonzero divDepth means that a div was seen, and its inside is the text; without one, all
      // the element's markup is used.
      field = {OwnedText::State::Present, std::move(c.divDepth != 0 ? c.divMarkup : c.allMarkup)};
    } else if (c.base64) {
      // Decoded bytes that are no text give nothing to show.
      std::optional<std::string> decoded = DecodedBase64(c.text);
      if (decoded && common::IsValidUtf8(*decoded)) {
        field = {c.state, std::move(*decoded)};
      } else {
        field = {};
      }
    } else {
      field = {c.state, std::move(c.text)};
    }
    c.active = false;
    wantsText = false;
    textSink = nullptr;
    c.all.reset();
    c.div.reset();
  }

  // Keeps the total of a load's texts within MaxLoadTextBytes.
  void Count(OwnedText& text) {
    // The total only grows, so once it has passed the limit each later text that was given fails
    // as well. If a description crosses it, that item is still written, but the next item's title
    // fails and ends the listing. Failure messages are not counted.
    if (text.state == OwnedText::State::Absent || text.state == OwnedText::State::Failed) return;
    m_textBytes += text.text.size();
    if (m_textBytes > MaxLoadTextBytes) {
      text = {OwnedText::State::Failed,
              "The texts of the feed are larger than " + SizeText(MaxLoadTextBytes) + " in all"};
    }
  }

  void EndItem() {
    m_inItem = false;
    // Must come before LinkOfEntry, which may move the id's text out of its slot.
    OwnedText identity = Identity();
    OwnedText link, description, content;
    if (m_format == FeedFormat::Atom) {
      link = LinkOfEntry();
      // Asks whether a summary element came, not whether it has text. With one, summary and
      // content both go out; without one, the content takes the description's place and the second
      // text is left to the media description.
      const bool summary = m_taken[SummarySlot];
      description = std::move(summary ? m_slots[SummarySlot] : m_slots[ContentSlot]);
      if (summary) content = std::move(m_slots[ContentSlot]);
    } else {
      link = std::move(m_slots[LinkSlot]);
      description = std::move(m_slots[DescriptionSlot]);
      content = std::move(m_slots[EncodedSlot]);
    }
    if (content.state == OwnedText::State::Absent)
      content = std::move(m_slots[MediaDescriptionSlot]);
    OwnedText title = std::move(m_slots[TitleSlot]);
    // Needs the description and content chosen above, so the title is settled after them.
    if (title.state == OwnedText::State::Absent) title = UntitledHead(description, content);
    Count(title);
    if (title.state == OwnedText::State::Failed) {
      // A failed title carries its message in its text. Such a failure ends the listing: this item
      // is counted but not written, and those already written stay.
      m_failure = title.text;
    } else if ((m_titleBytes += title.text.size()) > MaxTitleBytes) {
      m_failure = "The titles of the feed are larger than " + SizeText(MaxTitleBytes) + " in all";
    }
    if (m_failure) {
      m_listing = false;
      return;
    }
    // A relative link, resolved; any other stays as written.
    if (const std::string_view written = TrimmedXmlBlanks(link.text);
        link.state == OwnedText::State::Present && !written.empty() && !HasUrlScheme(written) &&
        HasUrlScheme(m_linkBase)) {
      // Resolved only when the written link has no scheme and the base has one. The base is the
      // one stored with the link, not the one in effect at the item's end.
      link.text = ResolveReference(m_linkBase, written);
    }
    OwnedText otherLink = OtherLink();
    // The item's own xml:base is still in effect here, because EndElement pops it after this call.
    OwnedText base{OwnedText::State::PlainText, Base()};
    OwnedText date = std::move(m_slots[DateSlot]);
    // The order decides which texts still fit when the total is nearly used up: the link comes
    // first and the identity last.
    for (OwnedText* text : {&link, &description, &date, &content, &otherLink, &base, &identity})
      Count(*text);
    FeedItem item{title.View(),     link.View(), date.View(), description.View(), content.View(),
                  otherLink.View(), base.View(), {},          identity.View()};
    for (const OwnedEnclosure& enclosure : m_enclosures) {
      // Enclosures share the same total. The first that passes it ends the loop, and the rest are
      // left out without a message.
      if ((m_textBytes += enclosure.url.size() + enclosure.type.size() + enclosure.length.size()) >
          MaxLoadTextBytes)
        break;
      item.enclosures.push_back({enclosure.url, enclosure.type, enclosure.length});
    }
    m_out.Item(item);
    // Called after each written item, so the owner of the stream decides how much to let gather
    // before taking it.
    m_flush(m_out);
  }

  // The title of an item without one: the head of the visible text of what
  // its page shows as the description, else NoTitleText; plain text.
  static OwnedText UntitledHead(const OwnedText& description, const OwnedText& content) {
    // A description that failed is still the one shown, so the content does not replace it and the
    // title becomes NoTitleText. GetHeadlineDetails makes the same choice between the two.
    const OwnedText& shown = description.state != OwnedText::State::Absent ? description : content;
    std::string head;
    if (shown.state == OwnedText::State::Present || shown.state == OwnedText::State::PlainText) {
      head = html::HeadOfText(
          html::VisibleText(shown.text, shown.state == OwnedText::State::PlainText),
          UntitledHeadCharacters);
    }
    return {OwnedText::State::PlainText, head.empty() ? std::string(NoTitleText) : head};
  }

  // The guid of an RSS item or the id of an Atom entry, trimmed; absent when
  // empty or unread.
  OwnedText Identity() const {
    // The text is copied and the slot left as it is, since LinkOfEntry and OtherLink read the same
    // slots afterwards.
    const OwnedText& named = m_slots[m_format == FeedFormat::Atom ? IdSlot : GuidSlot];
    if (named.state != OwnedText::State::Present && named.state != OwnedText::State::PlainText)
      return {};
    const std::string_view trimmed = TrimmedXmlBlanks(named.text);
    if (trimmed.empty()) return {};
    return {OwnedText::State::PlainText, std::string(trimmed)};
  }

  // Where the title links without a link: a guid that is a permalink and a
  // web address, else the first enclosure's address.
  OwnedText OtherLink() {
    // Only RSS 2 items fill this slot; for the other formats it is Absent and the first enclosure
    // is the one candidate.
    const OwnedText& guid = m_slots[GuidSlot];
    if (m_guidIsPermalink && guid.state == OwnedText::State::Present) {
      const std::string_view trimmed = TrimmedXmlBlanks(guid.text);
      if (IsWebAddress(trimmed)) return {OwnedText::State::Present, std::string(trimmed)};
    }
    if (!m_enclosures.empty()) return {OwnedText::State::Present, m_enclosures.front().url};
    return {};
  }

  // Without a link of its own, an entry's id when it is a web address.
  OwnedText LinkOfEntry() {
    // A failed link is passed on as it is, so the reader is told of the failure instead of being
    // given the id.
    if (m_linkHasHref || m_slots[LinkSlot].state == OwnedText::State::Failed)
      return std::move(m_slots[LinkSlot]);
    OwnedText& id = m_slots[IdSlot];
    // An id that could not be read might have been the address, so its failure becomes the link's.
    if (id.state == OwnedText::State::Failed) return std::move(id);
    if (id.state == OwnedText::State::Absent) return {};
    const std::string_view trimmed = TrimmedXmlBlanks(id.text);
    if (trimmed.starts_with("http://") || trimmed.starts_with("https://")) {
      m_linkBase = Base();
      return {OwnedText::State::Present, std::move(id.text)};
    }
    return {};
  }

  // Members are initialized in the order they are declared. The parser and the document's base are
  // both made from m_source, so it has to stay before them.
  std::string m_source;
  ItemStreamWriter& m_out;
  std::function<void(ItemStreamWriter&)> m_flush;
  PushParser m_parser;
  std::string m_head;
  bool m_htmlPage = false;

  FeedFormat m_format = FeedFormat::Other;
  OtherRoot m_other;
  int m_depth = 0;
  bool m_inChannel = false;
  // The feed's own title while it is read (at the title element's depth,
  // 0 otherwise), whether it came, and its text so far.
  int m_channelTitleDepth = 0;
  bool m_channelTitleSeen = false;
  bool m_channelTitlePlain = true;
  std::string m_channelTitle;
  std::size_t m_count = 0;
  // Goes false at the first failure and never back; from then on items are only counted.
  bool m_listing = true;
  std::optional<std::string> m_failure;
  std::size_t m_titleBytes = 0, m_textBytes = 0;

  bool m_inItem = false;
  int m_itemDepth = 0;
  std::string m_itemUri;
  std::array<OwnedText, SlotCount> m_slots;
  // Says that an element for the slot has come, while the state in m_slots says what it gave. The
  // two differ for a field still being read and for base64 that did not decode. AtomLink fills its
  // slot without setting this.
  std::array<bool, SlotCount> m_taken{};
  bool m_linkDecided = false;
  bool m_linkHasHref = false;
  std::string m_linkBase;
  bool m_guidIsPermalink = true;
  bool m_inMediaGroup = false;
  std::vector<OwnedEnclosure> m_enclosures;
  std::string m_atomUri;
  // The document's address, and each xml:base in effect with its element's depth.
  std::string m_documentBase;
  std::vector<std::pair<int, std::string>> m_bases;
  Collector m_collector;
};

namespace {

// Reads a document held in memory into a result in this process.
std::shared_ptr<const RuvoDocument> ReadDocument(std::string_view bytes,
                                                 const std::string& sourceName) {
  ItemStreamWriter writer;
  ItemStreamReader reader;
  // Written items are handed to the reader in slices of at least ParseSliceBytes, so the writer
  // does not have to hold the whole result.
  FeedReader feed(sourceName, writer, [&reader](ItemStreamWriter& out) {
    if (out.Pending() >= ParseSliceBytes) reader.Feed(out.Take());
  });
  feed.Feed(bytes);
  feed.Finish();
  // What is left below one slice, with the count and the end that feed.Finish() wrote, goes over
  // here. It must come after that call and before the reader finishes.
  reader.Feed(writer.Take());
  return reader.Finish();
}

}  // namespace

FeedReader::FeedReader(std::string sourceName, ItemStreamWriter& out,
                       std::function<void(ItemStreamWriter&)> flush)
    : m_listing(std::make_unique<Listing>(std::move(sourceName), out, std::move(flush))) {}

// Defined here, where Listing is a complete type, as destroying a std::unique_ptr to it requires.
FeedReader::~FeedReader() = default;

void FeedReader::SetResponse(std::string address, std::string charset) {
  m_listing->SetResponse(std::move(address), std::move(charset));
}

void FeedReader::Feed(std::string_view piece) { m_listing->Feed(piece); }

bool FeedReader::IsWebPage() const { return m_listing->IsWebPage(); }

bool FeedReader::Enough() const { return m_listing->Enough(); }

void FeedReader::Finish() { m_listing->Finish(); }

// Gives a copy that does not depend on the document. Like TextViewOf, it throws for a failed text
// and returns nothing for an absent one.
std::optional<std::string> TextOf(const ItemText& text) {
  const std::optional<std::string_view> view = TextViewOf(text);
  if (!view) return std::nullopt;
  return std::string(*view);
}

std::optional<std::string_view> TextViewOf(const ItemText& text) {
  switch (text.state) {
    case ItemText::State::Present:
    case ItemText::State::PlainText:
      return text.text;
    case ItemText::State::Failed:
      // The failure found while reading is raised only now, when someone asks for this text, so
      // one oversized field does not spoil the others.
      throw FeedError(std::string(text.text));
    default:
      return std::nullopt;
  }
}

const FeedItem* RuvoItemTable::Item(std::size_t position) const {
  // Checked against the items actually listed and not against the count, which can be larger when
  // the listing stopped early.
  if (!m_document || position >= m_document->listed.size()) return nullptr;
  return &m_document->listed[position];
}

std::shared_ptr<const RuvoDocument> ParseRuvoDocument(std::string_view bytes,
                                                      const std::string& sourceName) {
  return ReadDocument(bytes, sourceName);
}

void ListHeadlines(const std::shared_ptr<const RuvoDocument>& document, RuvoItemTable& table,
                   const std::function<void(std::string_view)>& appendTitle) {
  // The table is filled before any title is appended and before the failure is thrown, so after a
  // partial listing the items that were read can still be looked up. A null document empties the
  // table.
  table.m_document = document;
  table.m_size = document ? document->itemCount : 0;
  if (!document) return;
  // The text is used without looking at its state: EndItem replaces an absent title and writes no
  // item whose title failed.
  for (const FeedItem& item : document->listed) appendTitle(item.title.text);
  if (document->listingFailure) throw FeedError(*document->listingFailure);
}

HeadlineDetails GetHeadlineDetails(const std::optional<RuvoItemTable>& table,
                                   std::int16_t position) {
  if (!table) throw FeedError("No feed has been loaded yet");
  // A negative position is refused before the cast, which would turn it into a huge index. With at
  // most 32767 items listed the last position is 32766, which std::int16_t can hold.
  const FeedItem* item = position < 0 ? nullptr : table->Item(static_cast<std::size_t>(position));
  if (item == nullptr)
    throw FeedError("There is no headline at position " + std::to_string(position));
  const auto plain = [](const ItemText& text) { return text.state == ItemText::State::PlainText; };
  const ItemText& description =
      item->description.state != ItemText::State::Absent ? item->description : item->content;
  // The other link stands in only for an absent link. A failed one is kept, and TextOf below
  // throws its message.
  const ItemText& link = item->link.state != ItemText::State::Absent ? item->link : item->otherLink;
  HeadlineDetails details;
  // TextOf throws for a failed text, so a single failed field among those shown makes the whole
  // call throw and no partial details are returned.
  details.Title = TextOf(item->title).value_or(NoTitleText);
  details.Description = TextOf(description).value_or(std::string());
  details.Link = TextOf(link).value_or(std::string());
  details.DateText = TextOf(item->date).value_or(NoDateText);
  details.TitleIsPlainText = plain(item->title);
  details.DateIsPlainText = plain(item->date);
  details.DescriptionIsPlainText = plain(description);
  details.Base = TextOf(item->base).value_or(std::string());
  for (const Enclosure& enclosure : item->enclosures) {
    details.Enclosures.push_back(
        {std::string(enclosure.url), std::string(enclosure.type), std::string(enclosure.length)});
  }
  return details;
}

}  // namespace feeds

// SPDX-License-Identifier: MIT
#include "feeds/ruvofeed.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <utility>

#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include "feeds/failuretext.h"
#include "feeds/itemstream.h"
#include "feeds/listing.h"
#include "feeds/pushparser.h"
#include "feeds/webpage.h"

namespace feeds {

namespace {

constexpr const char* DcNamespace = "http://purl.org/dc/elements/1.1/";
constexpr const char* RdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr const char* Rss10Namespace = "http://purl.org/rss/1.0/";
constexpr const char* Rss090Namespace = "http://my.netscape.com/rdf/simple/0.9/";
constexpr const char* AtomNamespace = "http://www.w3.org/2005/Atom";
constexpr const char* XhtmlNamespace = "http://www.w3.org/1999/xhtml";
constexpr const char* ItemPath = "rss/channel/item";

void IgnoreXPathError(void*, xmlErrorPtr) {}

using XPathContextPtr = std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)>;
using XPathObjectPtr = std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)>;
using XPathCompPtr = std::unique_ptr<xmlXPathCompExpr, decltype(&xmlXPathFreeCompExpr)>;

// All character data of the node's content: text and CDATA of every element
// inside it, entity references followed into their entity's content, comments
// and processing instructions left out. Stops at MaxFieldBytes.
std::string TextContent(const xmlNode* element, std::string_view field) {
  std::string text;
  std::vector<const xmlNode*> resume;
  const xmlNode* cur = element->children;
  for (;;) {
    if (cur == nullptr) {
      if (resume.empty()) break;
      cur = resume.back();
      resume.pop_back();
      continue;
    }
    switch (cur->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (cur->content != nullptr) {
          const std::size_t size = std::strlen(reinterpret_cast<const char*>(cur->content));
          if (size > MaxFieldBytes - text.size()) {
            throw FeedError("The " + std::string(field) + " of an item is larger than " +
                            SizeText(MaxFieldBytes));
          }
          text.append(reinterpret_cast<const char*>(cur->content), size);
        }
        cur = cur->next;
        break;
      case XML_ELEMENT_NODE:
        resume.push_back(cur->next);
        cur = cur->children;
        break;
      case XML_ENTITY_REF_NODE:
        // The reference's child is the entity declaration; its children are
        // the entity's parsed content (none for an external entity).
        resume.push_back(cur->next);
        cur = (cur->children != nullptr && cur->children->type == XML_ENTITY_DECL)
                  ? cur->children->children
                  : nullptr;
        break;
      default:
        cur = cur->next;
        break;
    }
  }
  return text;
}

bool NameIs(const xmlNode* node, std::string_view name) {
  return std::string_view(reinterpret_cast<const char*>(node->name)) == name;
}

bool InNoNamespace(const xmlNode* node, std::string_view name) {
  return node->type == XML_ELEMENT_NODE && node->ns == nullptr && NameIs(node, name);
}

std::string_view NamespaceOf(const xmlNode* node) {
  return node->ns != nullptr && node->ns->href != nullptr
             ? std::string_view(reinterpret_cast<const char*>(node->ns->href))
             : std::string_view();
}

bool InNamespace(const xmlNode* node, std::string_view uri, std::string_view name) {
  return node->type == XML_ELEMENT_NODE && node->ns != nullptr && NamespaceOf(node) == uri &&
         NameIs(node, name);
}

bool IsDcDate(const xmlNode* node) { return InNamespace(node, DcNamespace, "date"); }

// The value of an attribute in no namespace, or nothing.
std::optional<std::string> AttributeText(const xmlNode* element, const char* name,
                                         std::string_view field) {
  const xmlAttr* attribute = xmlHasNsProp(element, reinterpret_cast<const xmlChar*>(name), nullptr);
  if (attribute == nullptr || attribute->type != XML_ATTRIBUTE_NODE) return std::nullopt;
  // An attribute's value is its children, text and entity references alike.
  return TextContent(reinterpret_cast<const xmlNode*>(attribute), field);
}

std::string_view TrimmedXmlBlanks(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The nodes that "rss/channel/item" selects from the document, in document order.
XPathObjectPtr SelectItems(xmlDoc* document) {
  XPathContextPtr context(xmlXPathNewContext(document), &xmlXPathFreeContext);
  if (!context) throw FeedError("libxml2 could not start an XPath selection");
  // A new context has no context node: the path is relative to the document.
  context->node = reinterpret_cast<xmlNodePtr>(document);
  context->error = &IgnoreXPathError;
  xmlXPathRegisterNs(context.get(), reinterpret_cast<const xmlChar*>("dc"),
                     reinterpret_cast<const xmlChar*>(DcNamespace));
  XPathCompPtr path(xmlXPathCompile(reinterpret_cast<const xmlChar*>(ItemPath)),
                    &xmlXPathFreeCompExpr);
  XPathObjectPtr result(path ? xmlXPathCompiledEval(path.get(), context.get()) : nullptr,
                        &xmlXPathFreeObject);
  if (!result || result->type != XPATH_NODESET) {
    throw FeedError(std::string("The items of the feed could not be selected (") + ItemPath + ")");
  }
  return result;
}

// Keeps the total of a load's texts within MaxLoadTextBytes.
void CountText(const FieldText& text, std::size_t& textBytes) {
  textBytes += text.text.size();
  if (textBytes > MaxLoadTextBytes) {
    throw FeedError("The texts of the feed are larger than " + SizeText(MaxLoadTextBytes) +
                    " in all");
  }
}

// A field read by read(), or its failure.
template <typename Read>
FieldText Reading(const Read& read, std::size_t& textBytes) {
  FieldText text;
  try {
    read(text);
    if (text.state != FieldText::State::Absent) CountText(text, textBytes);
  } catch (const FeedError& e) {
    text.state = FieldText::State::Failed;
    text.text = e.what();
  }
  return text;
}

// The text of the first child that matches, or nothing, or its failure.
template <typename Matches>
FieldText FieldOf(const xmlNode* item, std::string_view field, Matches matches,
                  std::size_t& textBytes) {
  for (const xmlNode* child = item->children; child != nullptr; child = child->next) {
    if (!matches(child)) continue;
    return Reading(
        [&](FieldText& text) {
          text.text = TextContent(child, field);
          text.state = FieldText::State::Present;
        },
        textBytes);
  }
  return {};
}

const xmlNode* FirstChild(const xmlNode* parent, std::string_view uri, std::string_view name) {
  for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (InNamespace(child, uri, name)) return child;
  }
  return nullptr;
}

// Markup text: what '&', '<' and '>' (and '"' in an attribute) stand for.
void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      default:
        out += c;
    }
  }
}

bool IsVoidElement(std::string_view name) {
  static constexpr std::string_view names[] = {"area",  "base",   "br",    "col",  "embed",
                                               "hr",    "img",    "input", "link", "meta",
                                               "param", "source", "track", "wbr"};
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// An element's name as markup: XHTML's own without its prefix.
std::string MarkupName(const xmlNode* node) {
  std::string name = reinterpret_cast<const char*>(node->name);
  if (node->ns != nullptr && node->ns->prefix != nullptr && NamespaceOf(node) != XhtmlNamespace)
    name = reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
  return name;
}

// The nodes from first on as markup: elements with their attributes, text
// escaped, entity references followed, comments and processing
// instructions left out. Stops at MaxFieldBytes.
std::string Markup(const xmlNode* first, std::string_view field) {
  std::string out;
  struct Resume {
    const xmlNode* next;
    std::string endTag;
  };
  std::vector<Resume> resume;
  const xmlNode* cur = first;
  for (;;) {
    if (out.size() > MaxFieldBytes) {
      throw FeedError("The " + std::string(field) + " of an item is larger than " +
                      SizeText(MaxFieldBytes));
    }
    if (cur == nullptr) {
      if (resume.empty()) break;
      out += resume.back().endTag;
      cur = resume.back().next;
      resume.pop_back();
      continue;
    }
    switch (cur->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (cur->content != nullptr)
          AppendEscaped(out, reinterpret_cast<const char*>(cur->content), false);
        cur = cur->next;
        break;
      case XML_ELEMENT_NODE: {
        const std::string name = MarkupName(cur);
        out += "<" + name;
        for (const xmlAttr* attribute = cur->properties; attribute != nullptr;
             attribute = attribute->next) {
          out += " ";
          if (attribute->ns != nullptr && attribute->ns->prefix != nullptr)
            out += reinterpret_cast<const char*>(attribute->ns->prefix) + std::string(":");
          out += reinterpret_cast<const char*>(attribute->name);
          out += "=\"";
          AppendEscaped(out, TextContent(reinterpret_cast<const xmlNode*>(attribute), field), true);
          out += "\"";
        }
        out += ">";
        if (cur->children == nullptr && IsVoidElement(name)) {
          cur = cur->next;
        } else {
          resume.push_back({cur->next, "</" + name + ">"});
          cur = cur->children;
        }
        break;
      }
      case XML_ENTITY_REF_NODE:
        resume.push_back({cur->next, {}});
        cur = (cur->children != nullptr && cur->children->type == XML_ENTITY_DECL)
                  ? cur->children->children
                  : nullptr;
        break;
      default:
        cur = cur->next;
        break;
    }
  }
  return out;
}

// An Atom text as its type says: "html" is markup, as RSS texts are;
// "xhtml" is the markup inside its div; any other (the default "text") is
// plain text.
void ReadAtomText(const xmlNode* element, std::string_view field, FieldText& text) {
  const std::optional<std::string> type = AttributeText(element, "type", field);
  const std::string_view kind = type ? TrimmedXmlBlanks(*type) : std::string_view("text");
  if (kind == "html") {
    text.text = TextContent(element, field);
    text.state = FieldText::State::Present;
  } else if (kind == "xhtml") {
    const xmlNode* div = FirstChild(element, XhtmlNamespace, "div");
    text.text = Markup(div != nullptr ? div->children : element->children, field);
    text.state = FieldText::State::Present;
  } else {
    text.text = TextContent(element, field);
    text.state = FieldText::State::PlainText;
  }
}

enum class FeedFormat { Rss2, Rss1, Atom };

// A child of that name in no namespace.
auto Named(std::string_view name) {
  return [name](const xmlNode* child) { return InNoNamespace(child, name); };
}

// A child of that name in the item's own namespace.
auto Beside(const xmlNode* item, std::string_view name) {
  const std::string_view uri = NamespaceOf(item);
  return [uri, name](const xmlNode* child) { return InNamespace(child, uri, name); };
}

// The format's reading of one item: its title, then its other fields.
struct ItemReading {
  FeedFormat format;
  std::size_t& textBytes;

  FieldText Title(const xmlNode* item) const {
    if (format == FeedFormat::Rss2) return FieldOf(item, "title", Named("title"), textBytes);
    if (format == FeedFormat::Rss1) return FieldOf(item, "title", Beside(item, "title"), textBytes);
    return AtomText("title", FirstChild(item, AtomNamespace, "title"));
  }

  void Rest(const xmlNode* item, ItemTexts& texts) const {
    FieldText& link = texts.fields[ItemTexts::Link];
    FieldText& description = texts.fields[ItemTexts::Description];
    FieldText& date = texts.fields[ItemTexts::Date];
    if (format == FeedFormat::Rss2) {
      link = FieldOf(item, "link", Named("link"), textBytes);
      description = FieldOf(item, "description", Named("description"), textBytes);
      date = FieldOf(
          item, "date",
          [](const xmlNode* child) { return InNoNamespace(child, "pubDate") || IsDcDate(child); },
          textBytes);
    } else if (format == FeedFormat::Rss1) {
      link = FieldOf(item, "link", Beside(item, "link"), textBytes);
      description = FieldOf(item, "description", Beside(item, "description"), textBytes);
      date = FieldOf(item, "date", &IsDcDate, textBytes);
    } else {
      link = AtomLink(item);
      const xmlNode* summary = FirstChild(item, AtomNamespace, "summary");
      description = AtomText(
          "description", summary != nullptr ? summary : FirstChild(item, AtomNamespace, "content"));
      date = FieldOf(
          item, "date",
          [](const xmlNode* child) {
            return InNamespace(child, AtomNamespace, "updated") ||
                   InNamespace(child, AtomNamespace, "published");
          },
          textBytes);
      // An Atom date is plain text.
      if (date.state == FieldText::State::Present) date.state = FieldText::State::PlainText;
    }
  }

 private:
  FieldText AtomText(std::string_view field, const xmlNode* element) const {
    if (element == nullptr) return {};
    return Reading([&](FieldText& text) { ReadAtomText(element, field, text); }, textBytes);
  }

  // The href of the first link whose rel is absent or "alternate"; without
  // one, the id when it is a web address.
  FieldText AtomLink(const xmlNode* entry) const {
    return Reading(
        [entry](FieldText& text) {
          for (const xmlNode* child = entry->children; child != nullptr; child = child->next) {
            if (!InNamespace(child, AtomNamespace, "link")) continue;
            const std::optional<std::string> rel = AttributeText(child, "rel", "link");
            if (rel && TrimmedXmlBlanks(*rel) != "alternate") continue;
            if (std::optional<std::string> href = AttributeText(child, "href", "link")) {
              text.text = std::move(*href);
              text.state = FieldText::State::Present;
              return;
            }
            break;
          }
          const xmlNode* id = FirstChild(entry, AtomNamespace, "id");
          if (id == nullptr) return;
          std::string address = TextContent(id, "link");
          const std::string_view trimmed = TrimmedXmlBlanks(address);
          if (trimmed.starts_with("http://") || trimmed.starts_with("https://")) {
            text.text = std::move(address);
            text.state = FieldText::State::Present;
          }
        },
        textBytes);
  }
};

bool IsNoCase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// What a root element that no format reads says of its document.
OtherRoot OtherRootOf(const xmlNode* root) {
  OtherRoot other;
  const std::string_view name(reinterpret_cast<const char*>(root->name));
  other.name = name;
  if (root->ns != nullptr && root->ns->prefix != nullptr)
    other.name = reinterpret_cast<const char*>(root->ns->prefix) + (":" + other.name);
  other.namespaceUri = NamespaceOf(root);
  if (IsNoCase(name, "html")) {
    other.kind = OtherRoot::Kind::HtmlPage;
  } else if (name == "opml" && root->ns == nullptr) {
    other.kind = OtherRoot::Kind::OpmlList;
  }
  return other;
}

void WriteListing(xmlDoc* document, std::string_view source, std::string_view head,
                  ItemStreamWriter& out, const std::function<void(ItemStreamWriter&)>& flush) {
  const xmlNode* root = xmlDocGetRootElement(document);
  FeedFormat format = FeedFormat::Rss2;
  std::vector<const xmlNode*> items;
  XPathObjectPtr selection(nullptr, &xmlXPathFreeObject);
  if (root == nullptr || InNoNamespace(root, "rss")) {
    selection = SelectItems(document);
    if (const xmlNodeSet* nodes = selection->nodesetval; nodes != nullptr)
      items.assign(nodes->nodeTab, nodes->nodeTab + nodes->nodeNr);
  } else if (InNamespace(root, RdfNamespace, "RDF")) {
    format = FeedFormat::Rss1;
    for (const xmlNode* child = root->children; child != nullptr; child = child->next) {
      if (InNamespace(child, Rss10Namespace, "item") || InNamespace(child, Rss090Namespace, "item"))
        items.push_back(child);
    }
  } else if (InNamespace(root, AtomNamespace, "feed")) {
    format = FeedFormat::Atom;
    for (const xmlNode* child = root->children; child != nullptr; child = child->next) {
      if (InNamespace(child, AtomNamespace, "entry")) items.push_back(child);
    }
  } else {
    const OtherRoot other = OtherRootOf(root);
    out.Count(0);
    out.End(NotAFeedText(source, other,
                         other.kind == OtherRoot::Kind::HtmlPage ? PageFeedAddresses(head, source)
                                                                 : std::vector<std::string>{}));
    return;
  }
  const std::size_t count = items.size();
  out.Count(count);
  std::size_t titleBytes = 0, textBytes = 0;
  const ItemReading reading{format, textBytes};
  std::optional<std::string> failure;
  for (std::size_t counter = 1; counter <= count && !failure; ++counter) {
    if (counter > static_cast<std::size_t>(MaxHeadlines)) {
      failure = "The feed has more than " + std::to_string(MaxHeadlines) + " headlines";
      break;
    }
    const xmlNode* node = items[counter - 1];
    ItemTexts item;
    FieldText& title = item.fields[ItemTexts::Title];
    title = reading.Title(node);
    if (title.state == FieldText::State::Absent) {
      failure = "Item " + std::to_string(counter) + " of the feed has no title";
    } else if (title.state == FieldText::State::Failed) {
      failure = title.text;
    } else if ((titleBytes += title.text.size()) > MaxTitleBytes) {
      failure = "The titles of the feed are larger than " + SizeText(MaxTitleBytes) + " in all";
    }
    if (failure) break;
    reading.Rest(node, item);
    out.Item(item);
    flush(out);
  }
  out.End(failure);
}

// Reads a document held in memory into a result in this process.
std::shared_ptr<const RuvoDocument> ReadDocument(std::string_view bytes,
                                                 const std::string& sourceName) {
  ItemStreamWriter writer;
  ItemStreamReader reader;
  const auto flush = [&reader](ItemStreamWriter& out) {
    if (out.Pending() >= ParseSliceBytes) reader.Feed(out.Take());
  };
  FeedReader feed(sourceName);
  feed.Feed(bytes);
  feed.Finish(writer, flush);
  reader.Feed(writer.Take());
  return reader.Finish();
}

}  // namespace

FeedReader::FeedReader(std::string sourceName)
    : m_source(std::move(sourceName)), m_parser(m_source) {}

void FeedReader::Feed(std::string_view piece) {
  m_head.append(piece.substr(0, MaxPageHeadBytes - std::min(m_head.size(), MaxPageHeadBytes)));
  if (m_htmlPage) return;
  try {
    m_parser.Feed(piece);
  } catch (const FeedError&) {
    if (!BeginsAsHtml(m_head)) throw;
    m_htmlPage = true;
  }
}

bool FeedReader::Enough() const { return m_htmlPage && m_head.size() >= MaxPageHeadBytes; }

void FeedReader::Finish(ItemStreamWriter& out,
                        const std::function<void(ItemStreamWriter&)>& flush) {
  XmlDocPtr document(nullptr, &xmlFreeDoc);
  if (!m_htmlPage) {
    try {
      document = m_parser.Finish();
    } catch (const FeedError&) {
      if (!BeginsAsHtml(m_head)) throw;
      m_htmlPage = true;
    }
  }
  if (m_htmlPage) {
    throw FeedError(NotAFeedText(m_source, {OtherRoot::Kind::HtmlPage, "html", {}},
                                 PageFeedAddresses(m_head, m_source)));
  }
  WriteListing(document.get(), m_source, m_head, out, flush);
}

RuvoItem::RuvoItem(std::shared_ptr<const RuvoDocument> document, std::size_t index)
    : m_document(std::move(document)), m_index(index) {}

namespace {

std::optional<std::string> TextOf(const FieldText& field) {
  switch (field.state) {
    case FieldText::State::Present:
    case FieldText::State::PlainText:
      return field.text;
    case FieldText::State::Failed:
      throw FeedError(field.text);
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> RuvoItem::ChildText(std::string_view name) const {
  if (!m_document) return std::nullopt;
  const ItemTexts& item = m_document->listed[m_index];
  if (name == "title") return TextOf(item.fields[ItemTexts::Title]);
  if (name == "link") return TextOf(item.fields[ItemTexts::Link]);
  if (name == "description") return TextOf(item.fields[ItemTexts::Description]);
  return std::nullopt;
}

bool RuvoItem::IsPlainText(std::string_view name) const {
  if (!m_document) return false;
  const ItemTexts& item = m_document->listed[m_index];
  const auto plain = [&item](ItemTexts::Field field) {
    return item.fields[field].state == FieldText::State::PlainText;
  };
  if (name == "title") return plain(ItemTexts::Title);
  if (name == "date") return plain(ItemTexts::Date);
  if (name == "description") return plain(ItemTexts::Description);
  return false;
}

std::optional<std::string> RuvoItem::DateText() const {
  if (!m_document) return std::nullopt;
  return TextOf(m_document->listed[m_index].fields[ItemTexts::Date]);
}

std::shared_ptr<const RuvoDocument> ParseRuvoDocument(std::string_view bytes,
                                                      const std::string& sourceName) {
  return ReadDocument(bytes, sourceName);
}

void ListHeadlines(const std::shared_ptr<const RuvoDocument>& document, RuvoItemTable& table,
                   const std::function<void(std::string&&)>& appendTitle) {
  if (!document) {
    table.clear();
    return;
  }
  table.assign(document->itemCount, RuvoItem{});
  for (std::size_t index = 0; index < document->listed.size(); ++index) {
    appendTitle(std::string(document->listed[index].fields[ItemTexts::Title].text));
    table[index] = RuvoItem(document, index);
  }
  if (document->listingFailure) throw FeedError(*document->listingFailure);
}

HeadlineDetails GetHeadlineDetails(const std::optional<RuvoItemTable>& table,
                                   std::int16_t position) {
  if (!table) throw FeedError("No feed has been loaded yet");
  const std::string where = "The headline at position " + std::to_string(position);
  if (position < 0 || static_cast<std::size_t>(position) >= table->size() ||
      (*table)[static_cast<std::size_t>(position)].empty()) {
    throw FeedError("There is no headline at position " + std::to_string(position));
  }
  const RuvoItem& item = (*table)[static_cast<std::size_t>(position)];
  const auto required = [&](std::string_view name) {
    std::optional<std::string> text = item.ChildText(name);
    if (!text) throw FeedError(where + " has no " + std::string(name));
    return std::move(*text);
  };
  HeadlineDetails details;
  details.Title = required("title");
  details.Description = required("description");
  details.Link = required("link");
  details.DateText = item.DateText().value_or(NoDateText);
  details.TitleIsPlainText = item.IsPlainText("title");
  details.DateIsPlainText = item.IsPlainText("date");
  details.DescriptionIsPlainText = item.IsPlainText("description");
  return details;
}

}  // namespace feeds

// SPDX-License-Identifier: MIT
#include "feeds/ruvofeed.h"

#include <cstring>
#include <utility>

#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include "feeds/failuretext.h"
#include "feeds/itemstream.h"
#include "feeds/listing.h"
#include "feeds/pushparser.h"

namespace feeds {

namespace {

constexpr const char* DcNamespace = "http://purl.org/dc/elements/1.1/";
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

bool IsDcDate(const xmlNode* node) {
  return node->type == XML_ELEMENT_NODE && node->ns != nullptr && node->ns->href != nullptr &&
         std::strcmp(reinterpret_cast<const char*>(node->ns->href), DcNamespace) == 0 &&
         NameIs(node, "date");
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

// The text of the first child that matches, or nothing, or its failure.
template <typename Matches>
FieldText FieldOf(const xmlNode* item, std::string_view field, Matches matches,
                  std::size_t& textBytes) {
  FieldText text;
  for (const xmlNode* child = item->children; child != nullptr; child = child->next) {
    if (!matches(child)) continue;
    try {
      text.text = TextContent(child, field);
      text.state = FieldText::State::Present;
      textBytes += text.text.size();
      if (textBytes > MaxLoadTextBytes) {
        throw FeedError("The texts of the feed are larger than " + SizeText(MaxLoadTextBytes) +
                        " in all");
      }
    } catch (const FeedError& e) {
      text.state = FieldText::State::Failed;
      text.text = e.what();
    }
    break;
  }
  return text;
}

// Reads a parsed document into a result in this process.
std::shared_ptr<const RuvoDocument> ReadDocument(xmlDoc* document) {
  ItemStreamWriter writer;
  ItemStreamReader reader;
  const auto flush = [&reader](ItemStreamWriter& out) {
    if (out.Pending() >= ParseSliceBytes) reader.Feed(out.Take());
  };
  WriteListing(document, writer, flush);
  reader.Feed(writer.Take());
  return reader.Finish();
}

}  // namespace

void WriteListing(xmlDoc* document, ItemStreamWriter& out,
                  const std::function<void(ItemStreamWriter&)>& flush) {
  const XPathObjectPtr items = SelectItems(document);
  const xmlNodeSet* nodes = items->nodesetval;
  const int count = nodes != nullptr ? nodes->nodeNr : 0;
  out.Count(static_cast<std::size_t>(count));
  std::size_t titleBytes = 0, textBytes = 0;
  std::optional<std::string> failure;
  for (int counter = 1; counter <= count && !failure; ++counter) {
    if (counter > MaxHeadlines) {
      failure = "The feed has more than " + std::to_string(MaxHeadlines) + " headlines";
      break;
    }
    const xmlNode* node = nodes->nodeTab[counter - 1];
    const auto named = [](std::string_view name) {
      return [name](const xmlNode* child) { return InNoNamespace(child, name); };
    };
    ItemTexts item;
    FieldText& title = item.fields[ItemTexts::Title];
    title = FieldOf(node, "title", named("title"), textBytes);
    if (title.state == FieldText::State::Absent) {
      failure = "Item " + std::to_string(counter) + " of the feed has no title";
    } else if (title.state == FieldText::State::Failed) {
      failure = title.text;
    } else if ((titleBytes += title.text.size()) > MaxTitleBytes) {
      failure = "The titles of the feed are larger than " + SizeText(MaxTitleBytes) + " in all";
    }
    if (failure) break;
    item.fields[ItemTexts::Link] = FieldOf(node, "link", named("link"), textBytes);
    item.fields[ItemTexts::Description] =
        FieldOf(node, "description", named("description"), textBytes);
    item.fields[ItemTexts::Date] = FieldOf(
        node, "date",
        [](const xmlNode* child) { return InNoNamespace(child, "pubDate") || IsDcDate(child); },
        textBytes);
    out.Item(item);
    flush(out);
  }
  out.End(failure);
}

RuvoItem::RuvoItem(std::shared_ptr<const RuvoDocument> document, std::size_t index)
    : m_document(std::move(document)), m_index(index) {}

namespace {

std::optional<std::string> TextOf(const FieldText& field) {
  switch (field.state) {
    case FieldText::State::Present:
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

std::optional<std::string> RuvoItem::DateText() const {
  if (!m_document) return std::nullopt;
  return TextOf(m_document->listed[m_index].fields[ItemTexts::Date]);
}

std::shared_ptr<const RuvoDocument> ParseRuvoDocument(std::string_view bytes,
                                                      const std::string& sourceName) {
  PushParser parser(sourceName);
  parser.Feed(bytes);
  const XmlDocPtr document = parser.Finish();
  return ReadDocument(document.get());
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
  return details;
}

}  // namespace feeds

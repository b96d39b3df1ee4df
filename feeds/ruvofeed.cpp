// SPDX-License-Identifier: MIT
#include "feeds/ruvofeed.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <utility>

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include "feeds/attributecounter.h"
#include "feeds/failuretext.h"
#include "feeds/fetch.h"

namespace feeds {

class RuvoDocument {
 public:
  explicit RuvoDocument(xmlDocPtr doc) : m_doc(doc, &xmlFreeDoc) {}
  xmlDocPtr Doc() const { return m_doc.get(); }

 private:
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> m_doc;
};

namespace {

constexpr const char* DcNamespace = "http://purl.org/dc/elements/1.1/";
constexpr const char* ItemPath = "rss/channel/item";
// Pieces handed to the parser at once; small enough to keep it incremental.
constexpr std::size_t ParseSliceBytes = std::size_t{256} << 10;
// Bytes that decide the encoding (a byte-order mark, or "<?xm" in UTF-16).
constexpr std::size_t EncodingProbeBytes = 4;
// Pieces handed to the parser until it has read the XML declaration, so that
// its encoding is known before much else is parsed.
constexpr std::size_t DeclarationSliceBytes = 64;

xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
  return nullptr;
}

void InitXmlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(&RefuseExternalEntity);
  });
}

void IgnoreXPathError(void*, xmlErrorPtr) {}

struct CtxtDeleter {
  void operator()(xmlParserCtxtPtr ctxt) const {
    if (ctxt->myDoc != nullptr) xmlFreeDoc(ctxt->myDoc);
    xmlFreeParserCtxt(ctxt);
  }
};
using CtxtPtr = std::unique_ptr<xmlParserCtxt, CtxtDeleter>;
using XPathContextPtr = std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)>;
using XPathObjectPtr = std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)>;
using XPathCompPtr = std::unique_ptr<xmlXPathCompExpr, decltype(&xmlXPathFreeCompExpr)>;

std::string SizeText(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// libxml2 2.9.14 keeps a node of a hundred bytes and more for markup of a
// few (an element, an attribute, an entity reference, a comment), checks the
// attributes of a start tag against each other in quadratic time, and
// applies each declared attribute default to every element of its name by a
// search through the attributes already there. Inside one parse call, where
// no transfer timeout can stop it, that is hours for a few megabytes; these
// bounds keep the tree and the work near linear in the size of the feed.
constexpr std::size_t MaxDocumentNodes = std::size_t{1} << 20;
constexpr int MaxAttributeDefaults = 32;

// libxml2's push parser, fed piece by piece. A document is well-formed when
// the parser reports no fatal error; namespace errors (an undeclared prefix)
// and an entity left undeclared by an external DTD that is not read are not
// well-formedness errors in XML 1.0, so those documents load.
class PushParser {
 public:
  explicit PushParser(std::string sourceName) : m_source(std::move(sourceName)) { InitXmlOnce(); }

  void Feed(std::string_view piece) {
    while (!piece.empty()) {
      if (!m_ctxt) {
        const std::size_t take = std::min(piece.size(), EncodingProbeBytes - m_head.size());
        m_head.append(piece.substr(0, take));
        piece.remove_prefix(take);
        if (m_head.size() == EncodingProbeBytes) Start();
        continue;
      }
      const std::size_t take =
          std::min(piece.size(), m_declarationRead ? ParseSliceBytes : DeclarationSliceBytes);
      m_attributes.Scan(piece.substr(0, take));
      Parse(piece.data(), take, false);
      CheckEncoding();
      piece.remove_prefix(take);
      ThrowIfNotWellFormed();
    }
  }

  std::shared_ptr<const RuvoDocument> Finish() {
    if (!m_ctxt) Start();
    Parse(nullptr, 0, true);
    CheckEncoding();
    ThrowIfNotWellFormed();
    xmlDocPtr doc = m_ctxt->myDoc;
    m_ctxt->myDoc = nullptr;
    if (doc == nullptr) Fail(0, "the parser gave no document");
    return std::make_shared<const RuvoDocument>(doc);
  }

 private:
  void Start() {
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    xmlSAXVersion(&sax, 2);
    sax.serror = &PushParser::OnError;
    sax.startElementNs = &PushParser::OnStartElement;
    sax.reference = &PushParser::OnReference;
    sax.comment = &PushParser::OnComment;
    sax.processingInstruction = &PushParser::OnProcessingInstruction;
    sax.attributeDecl = &PushParser::OnAttributeDecl;
    sax.getEntity = &PushParser::OnGetEntity;
    m_attributes = AttributeCounter(UnitsOf(m_head));
    m_attributes.Scan(m_head);
    m_ctxt.reset(xmlCreatePushParserCtxt(&sax, nullptr, m_head.data(),
                                         static_cast<int>(m_head.size()), nullptr));
    if (!m_ctxt) throw FeedError("libxml2 could not start a parser");
    m_ctxt->_private = this;
    xmlCtxtUseOptions(m_ctxt.get(), XML_PARSE_NONET);
    const bool detected = m_ctxt->input != nullptr && m_ctxt->input->buf != nullptr &&
                          m_ctxt->input->buf->encoder != nullptr;
    if (const xmlCharEncoding encoding = Utf16WithoutMark(m_head);
        !detected && encoding != XML_CHAR_ENCODING_NONE) {
      xmlSwitchEncoding(m_ctxt.get(), encoding);
    }
    ThrowIfNotWellFormed();
  }

  // libxml2 recognises UTF-16 without a byte-order mark only by "<?"; a
  // document that starts with another character and a zero byte beside each
  // can be nothing else either, since XML allows no zero byte.
  static xmlCharEncoding Utf16WithoutMark(std::string_view head) {
    if (head.size() < EncodingProbeBytes) return XML_CHAR_ENCODING_NONE;
    const auto zero = [&head](std::size_t i) { return head[i] == '\0'; };
    if (zero(0) && !zero(1) && zero(2) && !zero(3)) return XML_CHAR_ENCODING_UTF16BE;
    if (!zero(0) && zero(1) && !zero(2) && zero(3)) return XML_CHAR_ENCODING_UTF16LE;
    return XML_CHAR_ENCODING_NONE;
  }

  static AttributeCounter::Units UnitsOf(std::string_view head) {
    const auto byte = [&head](std::size_t i) { return static_cast<unsigned char>(head[i]); };
    if (head.size() < 2) return AttributeCounter::Units::Bytes;
    if ((byte(0) == 0xff && byte(1) == 0xfe) || (byte(0) != 0 && byte(1) == 0))
      return AttributeCounter::Units::Utf16Le;
    if ((byte(0) == 0xfe && byte(1) == 0xff) || (byte(0) == 0 && byte(1) != 0))
      return AttributeCounter::Units::Utf16Be;
    return AttributeCounter::Units::Bytes;
  }

  // Once the XML declaration is read: the attribute count reads bytes and
  // 16-bit units, so an encoding that writes markup characters otherwise
  // (UTF-7, UCS-4, EBCDIC) could hide attributes from it, and is refused.
  void CheckEncoding() {
    if (m_declarationRead || m_ctxt->instate == XML_PARSER_START) return;
    m_declarationRead = true;
    const xmlCharEncodingHandler* encoder =
        m_ctxt->input != nullptr && m_ctxt->input->buf != nullptr ? m_ctxt->input->buf->encoder
                                                                  : nullptr;
    if (encoder == nullptr || encoder->name == nullptr) return;
    std::string name;
    for (const char* c = encoder->name; *c != '\0'; ++c) {
      if (std::isalnum(static_cast<unsigned char>(*c)))
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
    if (name.starts_with("UTF16") || name.starts_with("UCS2")) return;
    static const std::vector<std::string> ascii = {
        "UTF8",   "ASCII",    "USASCII", "ISO8859", "LATIN", "WINDOWS", "CP125",
        "KOI8",   "SHIFTJIS", "SJIS",    "EUC",     "GB",    "BIG5",    "ISO2022",
        "TIS620", "MAC",      "CP8",     "IBM8",    "HZ",    "UHC",     "CP9"};
    for (const std::string& prefix : ascii) {
      if (name.starts_with(prefix)) return;
    }
    throw FeedError("The feed's encoding " + std::string(encoder->name) + " is not supported");
  }

  static PushParser* Self(void* data) {
    const auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
    return ctxt != nullptr ? static_cast<PushParser*>(ctxt->_private) : nullptr;
  }

  // Stops the parse past a bound; the failure is thrown after the parse call.
  static bool Within(void* data, bool exceeded, std::string message) {
    if (!exceeded) return true;
    PushParser* self = Self(data);
    if (self != nullptr && self->m_limit.empty()) self->m_limit = std::move(message);
    xmlStopParser(static_cast<xmlParserCtxtPtr>(data));
    return false;
  }

  static bool CountNodes(void* data, std::size_t nodes) {
    PushParser* self = Self(data);
    if (self == nullptr) return true;
    self->m_nodes += nodes;
    if (self->m_nodes <= MaxDocumentNodes) return true;
    return Within(data, self->m_nodes > MaxDocumentNodes,
                  "The feed has more than " + std::to_string(MaxDocumentNodes) +
                      " elements, attributes, references and comments");
  }

  static void OnStartElement(void* data, const xmlChar* name, const xmlChar* prefix,
                             const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                             int attributeCount, int defaultedCount, const xmlChar** attributes) {
    // Defaulted attributes are not kept in the tree.
    if (!CountNodes(data, 1 + static_cast<std::size_t>(attributeCount - defaultedCount))) return;
    xmlSAX2StartElementNs(data, name, prefix, uri, namespaceCount, namespaces, attributeCount,
                          defaultedCount, attributes);
  }
  static void OnReference(void* data, const xmlChar* name) {
    if (CountNodes(data, 1)) xmlSAX2Reference(data, name);
  }
  static void OnComment(void* data, const xmlChar* text) {
    if (CountNodes(data, 1)) xmlSAX2Comment(data, text);
  }
  static void OnProcessingInstruction(void* data, const xmlChar* target, const xmlChar* text) {
    if (CountNodes(data, 1)) xmlSAX2ProcessingInstruction(data, target, text);
  }
  static void OnAttributeDecl(void* data, const xmlChar* element, const xmlChar* name, int type,
                              int def, const xmlChar* defaultValue, xmlEnumerationPtr tree) {
    xmlSAX2AttributeDecl(data, element, name, type, def, defaultValue, tree);
    PushParser* self = Self(data);
    if (self == nullptr || defaultValue == nullptr) return;
    Within(data, ++self->m_attributeDefaults > MaxAttributeDefaults,
           "The feed declares more than " + std::to_string(MaxAttributeDefaults) +
               " attribute defaults");
  }
  // An entity's text is parsed as markup where it is referenced: its start
  // tags are counted like those of the document, once per entity.
  static xmlEntityPtr OnGetEntity(void* data, const xmlChar* name) {
    xmlEntityPtr entity = xmlSAX2GetEntity(data, name);
    PushParser* self = Self(data);
    if (self == nullptr || entity == nullptr || entity->content == nullptr ||
        entity->etype != XML_INTERNAL_GENERAL_ENTITY ||
        !self->m_scannedEntities.insert(entity).second) {
      return entity;
    }
    try {
      AttributeCounter().Scan(reinterpret_cast<const char*>(entity->content));
    } catch (const FeedError& e) {
      Within(data, true, e.what());
      return nullptr;
    }
    return entity;
  }

  // Every error but a warning, a namespace error, and an entity that an
  // external DTD (not read) may declare. Errors of level XML_ERR_ERROR count
  // too: libxml2 reports a text node cut at its limit as one.
  static bool EndsParse(const xmlError& error) {
    if (error.level == XML_ERR_FATAL) return true;
    return error.level == XML_ERR_ERROR && error.domain != XML_FROM_NAMESPACE &&
           error.code != XML_WAR_UNDECLARED_ENTITY;
  }

  // Errors of the encoding conversion are raised without the parser context,
  // through the thread's structured error handler: it is ours during a parse
  // call, so that they become the failure text and nothing reaches stderr.
  void Parse(const char* data, std::size_t size, bool terminate) {
    const xmlStructuredErrorFunc previous = xmlStructuredError;
    void* const previousContext = xmlStructuredErrorContext;
    xmlSetStructuredErrorFunc(this, &PushParser::OnThreadError);
    xmlParseChunk(m_ctxt.get(), data, static_cast<int>(size), terminate ? 1 : 0);
    xmlSetStructuredErrorFunc(previousContext, previous);
  }

  static void OnThreadError(void* data, xmlErrorPtr error) {
    auto* self = static_cast<PushParser*>(data);
    if (self != nullptr && error != nullptr && EndsParse(*error)) self->Record(*error);
  }

  void Record(const xmlError& error) {
    if (!m_error.empty()) return;
    m_error = error.message != nullptr ? error.message : "unknown error";
    while (!m_error.empty() && (m_error.back() == '\n' || m_error.back() == ' '))
      m_error.pop_back();
    m_errorLine = error.line;
    m_errorCode = error.code;
    m_errorAfterRoot = m_ctxt && m_ctxt->instate == XML_PARSER_EPILOG;
  }

  // The parser's own error channel; it passes the parser context as data.
  static void OnError(void* data, xmlErrorPtr error) {
    const auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
    auto* self = ctxt != nullptr ? static_cast<PushParser*>(ctxt->_private) : nullptr;
    if (self != nullptr && error != nullptr && EndsParse(*error)) self->Record(*error);
  }

  void ThrowIfNotWellFormed() const {
    if (!m_limit.empty()) throw FeedError(m_limit);
    if (!m_error.empty()) Fail(m_errorLine, m_error, m_errorCode);
    // A parser that stopped building the tree has failed, reported or not.
    if (!m_ctxt->wellFormed || m_ctxt->disableSAX) Fail(0, "the parser stopped");
  }

  // code is the parser's error code, 0 when the parser reported none.
  [[noreturn]] void Fail(int line, const std::string& message, int code = 0) const {
    throw FeedError(
        NotWellFormedText({code, line, code != 0 && m_errorAfterRoot, message}, m_source));
  }

  std::string m_source;
  std::string m_head;
  CtxtPtr m_ctxt;
  std::string m_error;
  int m_errorLine = 0;
  int m_errorCode = 0;
  bool m_errorAfterRoot = false;
  std::string m_limit;
  std::size_t m_nodes = 0;
  int m_attributeDefaults = 0;
  bool m_declarationRead = false;
  AttributeCounter m_attributes;
  std::unordered_set<const void*> m_scannedEntities;
};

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
XPathObjectPtr SelectItems(const RuvoDocument& document) {
  XPathContextPtr context(xmlXPathNewContext(document.Doc()), &xmlXPathFreeContext);
  if (!context) throw FeedError("libxml2 could not start an XPath selection");
  // A new context has no context node: the path is relative to the document.
  context->node = reinterpret_cast<xmlNodePtr>(document.Doc());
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

}  // namespace

RuvoItem::RuvoItem(std::shared_ptr<const RuvoDocument> document, const _xmlNode* node)
    : m_document(std::move(document)), m_node(node) {}

std::optional<std::string> RuvoItem::ChildText(std::string_view name) const {
  if (m_node == nullptr) return std::nullopt;
  for (const xmlNode* child = m_node->children; child != nullptr; child = child->next) {
    if (InNoNamespace(child, name)) return TextContent(child, name);
  }
  return std::nullopt;
}

std::optional<std::string> RuvoItem::DateText() const {
  if (m_node == nullptr) return std::nullopt;
  for (const xmlNode* child = m_node->children; child != nullptr; child = child->next) {
    if (InNoNamespace(child, "pubDate") || IsDcDate(child)) return TextContent(child, "date");
  }
  return std::nullopt;
}

std::shared_ptr<const RuvoDocument> LoadRuvoDocument(const std::string& source,
                                                     const FetchOptions& options) {
  PushParser parser(source);
  FetchSource(source, options, [&parser](std::string_view piece) { parser.Feed(piece); });
  return parser.Finish();
}

std::shared_ptr<const RuvoDocument> ParseRuvoDocument(std::string_view bytes,
                                                      const std::string& sourceName) {
  PushParser parser(sourceName);
  parser.Feed(bytes);
  return parser.Finish();
}

void ListHeadlines(const std::shared_ptr<const RuvoDocument>& document, RuvoItemTable& table,
                   const std::function<void(std::string&&)>& appendTitle) {
  if (!document) {
    table.clear();
    return;
  }
  const XPathObjectPtr items = SelectItems(*document);
  const xmlNodeSet* nodes = items->nodesetval;
  const int count = nodes != nullptr ? nodes->nodeNr : 0;
  table.assign(static_cast<std::size_t>(count), RuvoItem{});
  std::size_t titleBytes = 0;
  for (int counter = 1; counter <= count; ++counter) {
    if (counter > MaxHeadlines) {
      throw FeedError("The feed has more than " + std::to_string(MaxHeadlines) + " headlines");
    }
    RuvoItem item(document, nodes->nodeTab[counter - 1]);
    std::optional<std::string> title = item.ChildText("title");
    if (!title) throw FeedError("Item " + std::to_string(counter) + " of the feed has no title");
    titleBytes += title->size();
    if (titleBytes > MaxTitleBytes) {
      throw FeedError("The titles of the feed are larger than " + SizeText(MaxTitleBytes) +
                      " in all");
    }
    appendTitle(std::move(*title));
    table[static_cast<std::size_t>(counter - 1)] = std::move(item);
  }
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

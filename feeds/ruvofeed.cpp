// SPDX-License-Identifier: MIT
#include "feeds/ruvofeed.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <new>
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

#include "common/isolatedjob.h"
#include "feeds/attributecounter.h"
#include "feeds/failuretext.h"
#include "feeds/feedjobs.h"
#include "feeds/fetch.h"
#include "feeds/itemstream.h"

namespace feeds {

namespace {

using XmlDocPtr = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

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

  XmlDocPtr Finish() {
    if (!m_ctxt) Start();
    Parse(nullptr, 0, true);
    CheckEncoding();
    ThrowIfNotWellFormed();
    XmlDocPtr doc(m_ctxt->myDoc, &xmlFreeDoc);
    m_ctxt->myDoc = nullptr;
    if (!doc) Fail(0, "the parser gave no document");
    return doc;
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
    sax.characters = &PushParser::OnCharacters;
    sax.ignorableWhitespace = &PushParser::OnCharacters;
    sax.cdataBlock = &PushParser::OnCData;
    m_units = UnitsOf(m_head);
    m_attributes = AttributeCounter(m_units);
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

  // Once the XML declaration is read: the attribute count reads bytes, or
  // 16-bit units in the byte order the start of the document showed, so the
  // encoding libxml2 then reads with must be one it can follow. A byte-order
  // mark the declaration contradicts, and encodings that write markup
  // characters otherwise (UTF-7, UCS-4, EBCDIC, ISO-2022, HZ), are refused.
  void CheckEncoding() {
    if (m_declarationRead || m_ctxt->instate == XML_PARSER_START) return;
    m_declarationRead = true;
    const xmlCharEncodingHandler* encoder =
        m_ctxt->input != nullptr && m_ctxt->input->buf != nullptr ? m_ctxt->input->buf->encoder
                                                                  : nullptr;
    std::string shown = "UTF-8";
    if (encoder != nullptr && encoder->name != nullptr) {
      shown = encoder->name;
    } else if (m_ctxt->encoding != nullptr) {
      shown = reinterpret_cast<const char*>(m_ctxt->encoding);
    }
    const std::optional<AttributeCounter::Units> units = UnitsOfEncoding(shown);
    if (!units) throw FeedError("The feed's encoding " + shown + " is not supported");
    if (*units != m_units) {
      throw FeedError("The feed's encoding " + shown +
                      " does not match the byte order its first bytes show");
    }
  }

  // How the attribute count reads text of the encoding, or nothing where it
  // cannot: only encodings that write every markup character as its ASCII
  // byte and never use those bytes inside another character.
  static std::optional<AttributeCounter::Units> UnitsOfEncoding(std::string_view encoding) {
    std::string name;
    for (const char c : encoding) {
      if (std::isalnum(static_cast<unsigned char>(c)))
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (name == "UTF16LE") return AttributeCounter::Units::Utf16Le;
    if (name == "UTF16BE") return AttributeCounter::Units::Utf16Be;
    static const std::unordered_set<std::string> readable = [] {
      std::unordered_set<std::string> names = {
          "UTF8",   "ASCII",    "USASCII",   "ANSIX341968", "KOI8R",   "KOI8U",  "KOI8RU",
          "TIS620", "CP874",    "SHIFTJIS",  "SJIS",        "MSKANJI", "CP932",  "WINDOWS31J",
          "EUCJP",  "EUCKR",    "EUCCN",     "EUCTW",       "GB2312",  "GBK",    "GB18030",
          "CP936",  "BIG5",     "BIG5HKSCS", "CP950",       "CP949",   "UHC",    "MACINTOSH",
          "MAC",    "MACROMAN", "CP437",     "CP737",       "CP775",   "CP850",  "CP852",
          "CP855",  "CP857",    "CP858",     "CP860",       "CP861",   "CP862",  "CP863",
          "CP864",  "CP865",    "CP866",     "CP869",       "IBM437",  "IBM850", "IBM852",
          "IBM855", "IBM857",   "IBM860",    "IBM861",      "IBM862",  "IBM863", "IBM865",
          "IBM866", "IBM869"};
      for (int part = 1; part <= 16; ++part) names.insert("ISO8859" + std::to_string(part));
      for (int part = 1; part <= 10; ++part) names.insert("LATIN" + std::to_string(part));
      for (int page = 1250; page <= 1258; ++page) {
        names.insert("WINDOWS" + std::to_string(page));
        names.insert("CP" + std::to_string(page));
      }
      return names;
    }();
    if (readable.contains(name)) return AttributeCounter::Units::Bytes;
    return std::nullopt;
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
    // The text is built only past the bound: this runs for every node.
    if (self->m_nodes <= MaxDocumentNodes) return true;
    return Within(data, true,
                  "The feed has more than " + std::to_string(MaxDocumentNodes) +
                      " elements, attributes, references, texts and comments");
  }

  static void OnStartElement(void* data, const xmlChar* name, const xmlChar* prefix,
                             const xmlChar* uri, int namespaceCount, const xmlChar** namespaces,
                             int attributeCount, int defaultedCount, const xmlChar** attributes) {
    // Defaulted attributes are not kept in the tree. A value keeps each
    // entity reference in it as a reference node, with a text node beside.
    std::size_t nodes = 1;
    for (int i = 0; i < attributeCount - defaultedCount; ++i) {
      const auto* value = reinterpret_cast<const char*>(attributes[i * 5 + 3]);
      const auto* end = reinterpret_cast<const char*>(attributes[i * 5 + 4]);
      nodes += 1 + 2 * EntityReferencesIn(
                           std::string_view(value, static_cast<std::size_t>(end - value)));
    }
    if (!CountNodes(data, nodes)) return;
    xmlSAX2StartElementNs(data, name, prefix, uri, namespaceCount, namespaces, attributeCount,
                          defaultedCount, attributes);
  }
  static std::size_t EntityReferencesIn(std::string_view value) {
    std::size_t references = 0;
    for (std::size_t at = value.find('&'); at != std::string_view::npos;
         at = value.find('&', at + 1)) {
      if (at + 1 < value.size() && value[at + 1] != '#') ++references;
    }
    return references;
  }
  // Text and CDATA count where they make a node; libxml2 joins adjacent text.
  static void OnCharacters(void* data, const xmlChar* text, int size) {
    CountAddedNode(data, [&] { xmlSAX2Characters(data, text, size); });
  }
  static void OnCData(void* data, const xmlChar* text, int size) {
    CountAddedNode(data, [&] { xmlSAX2CDataBlock(data, text, size); });
  }
  template <typename Add>
  static void CountAddedNode(void* data, const Add& add) {
    const xmlNode* parent = static_cast<xmlParserCtxtPtr>(data)->node;
    const xmlNode* before = parent != nullptr ? parent->last : nullptr;
    add();
    if (parent != nullptr && parent->last != before) CountNodes(data, 1);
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

  // libxml2 reports a text node past its 10 MB limit as a memory error too;
  // that one is the document's fault and stays a parse failure.
  static bool IsOutOfMemory(const xmlError& error) {
    return error.code == XML_ERR_NO_MEMORY &&
           (error.message == nullptr || std::strstr(error.message, "huge") == nullptr);
  }

  void Record(const xmlError& error) {
    if (IsOutOfMemory(error)) m_outOfMemory = true;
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
    // Memory ran out under the reading process's cap.
    if (m_outOfMemory) throw std::bad_alloc();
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
  bool m_outOfMemory = false;
  AttributeCounter::Units m_units = AttributeCounter::Units::Bytes;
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

// Lists the document's items into the stream, as ListHeadlines lists them:
// the count, then each item up to the first that cannot be listed, then the end.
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

// The request of a load job: the fetch options, then the source.
std::string LoadRequest(const std::string& source, const FetchOptions& options) {
  std::string request;
  for (const long long value :
       {static_cast<long long>(options.connectTimeoutSeconds),
        static_cast<long long>(options.transferTimeoutSeconds),
        static_cast<long long>(options.maxBytes), static_cast<long long>(options.maxRedirects),
        static_cast<long long>(options.lowSpeedBytesPerSecond),
        static_cast<long long>(options.lowSpeedSeconds)}) {
    auto bits = static_cast<unsigned long long>(value);
    for (int i = 0; i < 8; ++i) {
      request += static_cast<char>(bits & 0xff);
      bits >>= 8;
    }
  }
  return request + source;
}

constexpr std::size_t LoadRequestHeaderBytes = 6 * 8;

std::pair<std::string, FetchOptions> ReadLoadRequest(std::string_view request) {
  if (request.size() < LoadRequestHeaderBytes) throw FeedError("A load request is cut short");
  long long values[6];
  for (int field = 0; field < 6; ++field) {
    unsigned long long bits = 0;
    for (int i = 8; i-- > 0;)
      bits =
          bits << 8 | static_cast<unsigned char>(request[static_cast<std::size_t>(field * 8 + i)]);
    values[field] = static_cast<long long>(bits);
  }
  FetchOptions options;
  options.connectTimeoutSeconds = static_cast<long>(values[0]);
  options.transferTimeoutSeconds = static_cast<long>(values[1]);
  options.maxBytes = static_cast<std::size_t>(values[2]);
  options.maxRedirects = static_cast<long>(values[3]);
  options.lowSpeedBytesPerSecond = static_cast<long>(values[4]);
  options.lowSpeedSeconds = static_cast<long>(values[5]);
  return {std::string(request.substr(LoadRequestHeaderBytes)), options};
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
  XmlDocPtr document(nullptr, &xmlFreeDoc);
  try {
    PushParser parser(source);
    FetchSource(source, options, [&parser](std::string_view piece) { parser.Feed(piece); });
    document = parser.Finish();
  } catch (const FeedError& e) {
    writer.End(std::string(e.what()));
    output(writer.Take());
    return;
  }
  const auto flush = [&output](ItemStreamWriter& out) {
    if (out.Pending() >= ParseSliceBytes) output(out.Take());
  };
  try {
    WriteListing(document.get(), writer, flush);
  } catch (const FeedError& e) {
    // Only the selection throws, before the count.
    writer.End(std::string(e.what()));
  }
  output(writer.Take());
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

std::shared_ptr<const RuvoDocument> LoadRuvoDocument(const std::string& source,
                                                     const LoadOptions& options) {
  ItemStreamReader reader;
  common::JobLimits limits;
  limits.deadline = options.deadline;
  limits.addressSpaceBytes = options.addressSpaceBytes;
  const common::JobOutcome outcome =
      common::RunJob(&LoadJob, LoadRequest(source, options.fetch), limits,
                     [&reader](std::string_view piece) { reader.Feed(piece); });
  if (options.peakResidentBytes != nullptr) *options.peakResidentBytes = outcome.peakResidentBytes;
  if (outcome.end != common::JobEnd::Done) ThrowLoadOutcome(outcome, options);
  return reader.Finish();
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

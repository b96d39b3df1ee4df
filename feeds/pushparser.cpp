// SPDX-License-Identifier: MIT
#include "feeds/pushparser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_set>
#include <utility>

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include "feeds/attributecounter.h"
#include "feeds/failuretext.h"
#include "feeds/feederror.h"

namespace feeds {

namespace {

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

struct CtxtDeleter {
  void operator()(xmlParserCtxtPtr ctxt) const {
    if (ctxt->myDoc != nullptr) xmlFreeDoc(ctxt->myDoc);
    xmlFreeParserCtxt(ctxt);
  }
};
using CtxtPtr = std::unique_ptr<xmlParserCtxt, CtxtDeleter>;

// libxml2 2.9.14 keeps a node of a hundred bytes and more for markup of a
// few (an element, an attribute, an entity reference, a comment), checks the
// attributes of a start tag against each other in quadratic time, and
// applies each declared attribute default to every element of its name by a
// search through the attributes already there. Inside one parse call, where
// no transfer timeout can stop it, that is hours for a few megabytes; these
// bounds keep the tree and the work near linear in the size of the feed.
constexpr std::size_t MaxDocumentNodes = std::size_t{1} << 20;
constexpr int MaxAttributeDefaults = 32;

}  // namespace

// The parser behind PushParser, and the callbacks that bound the tree.
class PushParser::Parser {
 public:
  explicit Parser(std::string sourceName) : m_source(std::move(sourceName)) { InitXmlOnce(); }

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
    sax.serror = &Parser::OnError;
    sax.startElementNs = &Parser::OnStartElement;
    sax.reference = &Parser::OnReference;
    sax.comment = &Parser::OnComment;
    sax.processingInstruction = &Parser::OnProcessingInstruction;
    sax.attributeDecl = &Parser::OnAttributeDecl;
    sax.getEntity = &Parser::OnGetEntity;
    sax.characters = &Parser::OnCharacters;
    sax.ignorableWhitespace = &Parser::OnCharacters;
    sax.cdataBlock = &Parser::OnCData;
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

  static Parser* Self(void* data) {
    const auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
    return ctxt != nullptr ? static_cast<Parser*>(ctxt->_private) : nullptr;
  }

  // Stops the parse past a bound; the failure is thrown after the parse call.
  static bool Within(void* data, bool exceeded, std::string message) {
    if (!exceeded) return true;
    Parser* self = Self(data);
    if (self != nullptr && self->m_limit.empty()) self->m_limit = std::move(message);
    xmlStopParser(static_cast<xmlParserCtxtPtr>(data));
    return false;
  }

  static bool CountNodes(void* data, std::size_t nodes) {
    Parser* self = Self(data);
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
    if (Parser* self = Self(data); self != nullptr && !self->m_rootSeen) {
      self->m_rootSeen = true;
      self->m_rootName = reinterpret_cast<const char*>(name);
      if (prefix != nullptr)
        self->m_rootName = reinterpret_cast<const char*>(prefix) + (":" + self->m_rootName);
    }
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
    Parser* self = Self(data);
    if (self == nullptr || defaultValue == nullptr) return;
    Within(data, ++self->m_attributeDefaults > MaxAttributeDefaults,
           "The feed declares more than " + std::to_string(MaxAttributeDefaults) +
               " attribute defaults");
  }
  // An entity's text is parsed as markup where it is referenced: its start
  // tags are counted like those of the document, once per entity.
  static xmlEntityPtr OnGetEntity(void* data, const xmlChar* name) {
    xmlEntityPtr entity = xmlSAX2GetEntity(data, name);
    Parser* self = Self(data);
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
    xmlSetStructuredErrorFunc(this, &Parser::OnThreadError);
    xmlParseChunk(m_ctxt.get(), data, static_cast<int>(size), terminate ? 1 : 0);
    xmlSetStructuredErrorFunc(previousContext, previous);
  }

  static void OnThreadError(void* data, xmlErrorPtr error) {
    Report(static_cast<Parser*>(data), error);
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
  static void OnError(void* data, xmlErrorPtr error) { Report(Self(data), error); }

  static void Report(Parser* self, xmlErrorPtr error) {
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
    // libxml2 reports an input that ends early as content after its end.
    if (code == XML_ERR_DOCUMENT_END && !m_errorAfterRoot) {
      if (!m_rootSeen) throw FeedError(EmptyDocumentText(m_source));
      throw FeedError(CutShortText(m_source, line, m_rootName));
    }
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
  bool m_rootSeen = false;
  std::string m_rootName;
  std::string m_limit;
  std::size_t m_nodes = 0;
  int m_attributeDefaults = 0;
  bool m_declarationRead = false;
  bool m_outOfMemory = false;
  AttributeCounter::Units m_units = AttributeCounter::Units::Bytes;
  AttributeCounter m_attributes;
  std::unordered_set<const void*> m_scannedEntities;
};

PushParser::PushParser(std::string sourceName)
    : m_parser(std::make_unique<Parser>(std::move(sourceName))) {}

PushParser::~PushParser() = default;

void PushParser::Feed(std::string_view piece) { m_parser->Feed(piece); }

XmlDocPtr PushParser::Finish() { return m_parser->Finish(); }

}  // namespace feeds

// SPDX-License-Identifier: MIT
#include "feeds/pushparser.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <libxml/SAX2.h>
#include <libxml/encoding.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include "common/text.h"
#include "feeds/attributecounter.h"
#include "feeds/failuretext.h"
#include "feeds/feederror.h"
#include "feeds/htmltext.h"
#include "feeds/publisherfixes.h"
#include "feeds/readinglimits.h"
#include "feeds/xmlencoding.h"

namespace feeds {

namespace {

// libxml2 2.12 made the error handlers' argument const.
#if LIBXML_VERSION >= 21200
using ErrorArgument = const xmlError*;
#else
using ErrorArgument = xmlError*;
#endif

// What the reader asks of a parser context. libxml2 2.14 deprecated most of
// the context's members in favour of accessors, which older releases lack.
// The document keeps the declarations (2.14's accessor hands it over).
xmlDocPtr DocumentOf(xmlParserCtxtPtr ctxt) { return ctxt->myDoc; }
bool StoppedOrFailed(xmlParserCtxtPtr ctxt) {
#if LIBXML_VERSION >= 21400
  return xmlCtxtIsStopped(ctxt) || (xmlCtxtGetStatus(ctxt) & XML_STATUS_NOT_WELL_FORMED) != 0;
#else
  return ctxt->disableSAX != 0 || !ctxt->wellFormed;
#endif
}

// The longest text node libxml2 builds into a tree without XML_PARSE_HUGE.
constexpr std::size_t MaxTextBytes = 10000000;
// How many entity references a byte of the feed may expand to, and how many
// any feed may: past that, entities are an amplification attack.
constexpr std::uint64_t ReferencesPerByte = 3;
constexpr std::uint64_t FreeReferences = 10000;
// Entity declarations a feed's bytes could hold written out; more come only
// from parameter entities that expand into declarations.
constexpr std::size_t BytesPerDeclaration = 15;
constexpr std::size_t FreeDeclarations = 64;

// The reader's words for the bounds it keeps where libxml2 keeps none, or
// keeps them differently from one release to the next.
constexpr const char* DepthMessage = "its elements nest more than 256 levels deep";
constexpr const char* HugeTextMessage =
    "a text is huge: longer than the 10,000,000 bytes an XML text may hold";
constexpr const char* ExpansionMessage =
    "its entity references expand far beyond the feed's own size (an entity that refers to "
    "itself, or references that multiply)";
constexpr const char* DeclarationsMessage =
    "its document type declaration expands parameter entities into more declarations than "
    "the feed holds";

xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
  return nullptr;
}

struct CtxtDeleter {
  void operator()(xmlParserCtxtPtr ctxt) const {
    if (DocumentOf(ctxt) != nullptr) xmlFreeDoc(DocumentOf(ctxt));
    xmlFreeParserCtxt(ctxt);
  }
};
using CtxtPtr = std::unique_ptr<xmlParserCtxt, CtxtDeleter>;

// The reader builds no tree but bounds its work as if it did: a node of a few
// bytes would take a hundred and more. libxml2 2.9 checks a start tag's
// attributes against each other in quadratic time and applies each declared
// attribute default by a search through the attributes already there; inside
// one parse call, which no transfer timeout stops, that is hours for a few
// megabytes. These bounds keep the work near linear in the feed's size.
constexpr std::size_t MaxDocumentNodes = std::size_t{1} << 20;
constexpr int MaxAttributeDefaults = 32;
// How deep elements may nest, as libxml2 allows where it builds a tree.
constexpr int MaxElementDepth = 256;
// Past any count of references a feed's bytes allow.
constexpr std::uint64_t MaxReferences = std::uint64_t{1} << 62;
// Deeper than libxml2 lets entity references nest.
constexpr int MaxEntityDepth = 64;

}  // namespace

void InitXmlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(&RefuseExternalEntity);
  });
}

// The parser behind PushParser, and the callbacks that bound its work and
// pass its events on.
class PushParser::Parser {
 public:
  Parser(std::string sourceName, XmlEvents& events, const PushParser& outer)
      : m_source(std::move(sourceName)), m_events(events), m_outer(outer) {
    InitXmlOnce();
  }
  ~Parser() {
    for (xmlNodePtr placeholder : m_placeholders) {
      xmlUnlinkNode(placeholder);
      xmlFreeNode(placeholder);
    }
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  void Feed(std::string_view piece) {
    while (!piece.empty()) {
      if (!m_ctxt) {
        const std::size_t take = std::min(piece.size(), DeclarationBytes - m_head.size());
        m_head.append(piece.substr(0, take));
        piece.remove_prefix(take);
        if (HeadIsComplete(m_head)) Start();
        continue;
      }
      const std::size_t take = std::min(piece.size(), ParseSliceBytes);
      FeedSlice(piece.substr(0, take));
      piece.remove_prefix(take);
    }
  }

  void SetTransportCharset(std::string charset) { m_transportCharset = std::move(charset); }

  void Finish() {
    if (!m_ctxt) Start();
    if (const std::string_view rest = m_fixes.Finish(); !rest.empty()) ParsePiece(rest);
    Parse(nullptr, 0, true);
    ThrowIfNotWellFormed();
    if (!m_rootSeen) Fail(0, "the parser gave no document");
  }

  std::optional<std::string> ValueText(std::string_view raw, std::size_t limit) const {
    std::string out;
    if (!Resolve(raw, out, limit, 0)) return std::nullopt;
    return out;
  }

 private:
  void FeedSlice(std::string_view slice) {
    const std::string_view fixed = m_fixes.Fix(slice);
    if (!fixed.empty()) ParsePiece(fixed);
  }

  void ParsePiece(std::string_view slice) {
    m_attributes.Scan(slice);
    m_fedBytes += slice.size();
    if (!m_markupSeen) NoteFirstCharacter(slice);
    m_slice = slice;
    Parse(slice.data(), slice.size(), false);
    ThrowIfNotWellFormed();
    KeepTail(slice);
  }

  // Whether the document's first character, past blanks, is markup: a
  // document without an element is empty when it is, and not XML otherwise.
  void NoteFirstCharacter(std::string_view bytes) {
    const bool wide = m_units != AttributeCounter::Units::Bytes;
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n' || (wide && byte == 0))
        continue;
      m_markupSeen = true;
      m_startsWithMarkup = byte == '<';
      return;
    }
  }

  // The last bytes parsed before the current slice, where the parser may
  // still be reading when it finds bad bytes.
  void KeepTail(std::string_view slice) {
    constexpr std::size_t TailBytes = 64;
    if (slice.size() >= TailBytes) {
      m_tail.assign(slice.substr(slice.size() - TailBytes));
    } else {
      m_tail.append(slice);
      if (m_tail.size() > TailBytes) m_tail.erase(0, m_tail.size() - TailBytes);
    }
    // Whole UTF-16 units from the document's start.
    if ((m_fedBytes - m_tail.size()) % 2 != 0) m_tail.erase(0, 1);
    m_slice = {};
  }

  void Start() {
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    xmlSAXVersion(&sax, 2);
    sax.serror = &Parser::OnError;
    sax.startElementNs = &Parser::OnStartElement;
    sax.endElementNs = &Parser::OnEndElement;
    sax.reference = &Parser::OnReference;
    sax.comment = &Parser::OnComment;
    sax.processingInstruction = &Parser::OnProcessingInstruction;
    sax.attributeDecl = &Parser::OnAttributeDecl;
    sax.entityDecl = &Parser::OnEntityDecl;
    sax.getEntity = &Parser::OnGetEntity;
    sax.characters = &Parser::OnCharacters;
    sax.ignorableWhitespace = &Parser::OnCharacters;
    sax.cdataBlock = &Parser::OnCData;
    m_units = UnitsOfHead(m_head);
    m_attributes = AttributeCounter(m_units);
    m_fixes = PublisherFixes(m_units);
    {
      const std::size_t markBytes = ByteOrderMark(m_head).size();
      m_head = m_head.substr(0, markBytes) +
               BlanksPastDeclaration(std::string_view(m_head).substr(markBytes), m_units);
    }
    // No bytes yet: the parser reads in the encoding chosen below, and never
    // in one it would guess or switch to on its own.
    m_ctxt.reset(xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr));
    if (!m_ctxt) throw FeedError("libxml2 could not start a parser");
    const std::string_view mark = ByteOrderMark(m_head);
    const std::string encoding = ChooseEncoding(m_head, m_source, m_transportCharset);
    if (!encoding.empty() &&
        xmlCtxtResetPush(m_ctxt.get(), nullptr, 0, nullptr, encoding.c_str()) != 0) {
      throw FeedError("libxml2 could not start a parser");
    }
#if LIBXML_VERSION >= 21500
    xmlCtxtSetPrivate(m_ctxt.get(), this);
#else
    m_ctxt->_private = this;
#endif
    xmlCtxtUseOptions(m_ctxt.get(), XML_PARSE_NONET | XML_PARSE_IGNORE_ENC);
#if LIBXML_VERSION >= 21100
    // The reader bounds entity expansion itself, alike on every release.
    xmlCtxtSetMaxAmplification(m_ctxt.get(), 1000000);
#endif
    std::string head = std::move(m_head);
    m_head.clear();
    FeedSlice(std::string_view(head).substr(mark.size()));
  }

  static Parser* Self(void* data) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
    if (ctxt == nullptr) return nullptr;
#if LIBXML_VERSION >= 21500
    return static_cast<Parser*>(xmlCtxtGetPrivate(ctxt));
#else
    return static_cast<Parser*>(ctxt->_private);
#endif
  }

  // Stops the parse past a bound; the failure is thrown after the parse call.
  static bool Within(void* data, bool exceeded, std::string message) {
    if (!exceeded) return true;
    Parser* self = Self(data);
    if (self != nullptr && self->m_limit.empty()) self->m_limit = std::move(message);
    xmlStopParser(static_cast<xmlParserCtxtPtr>(data));
    return false;
  }

  // Entity references count with all those their content holds, however
  // deep: as libxml2's tree would hold them, against the bytes of the feed.
  bool CountExpansion(const EntityContent* content) {
    m_expanded =
        std::min(m_expanded + 1 + (content != nullptr ? content->m_references : 0), MaxReferences);
    if (m_expanded <= FreeReferences + ReferencesPerByte * m_fedBytes) return true;
    OwnError(m_ctxt.get(), ExpansionMessage);
    return false;
  }

  // The markup the parser reads counts as the tree of it would: elements,
  // attributes, references, texts and comments. Past the bound the parse ends.
  bool CountNodes(void* data, std::size_t nodes) {
    m_nodes += nodes;
    // The text is built only past the bound: this runs for every node.
    if (m_nodes <= MaxDocumentNodes) return true;
    return Within(data, true,
                  "The feed has more than " + std::to_string(MaxDocumentNodes) +
                      " elements, attributes, references, texts and comments");
  }

  // Runs an event's work; what it throws ends the parse and is thrown after
  // the parse call.
  template <typename Work>
  static void Guarded(void* data, const Work& work) {
    Parser* self = Self(data);
    if (self == nullptr || self->m_thrown) return;
    // Past a failure the parse is over: an entity's content read after an
    // error in it would only be read again and again.
    if (data != self->m_ctxt.get() && (!self->m_error.empty() || !self->m_limit.empty())) {
      xmlStopParser(static_cast<xmlParserCtxtPtr>(data));
      xmlStopParser(self->m_ctxt.get());
      return;
    }
    try {
      work(*self);
    } catch (...) {
      self->m_thrown = std::current_exception();
      xmlStopParser(static_cast<xmlParserCtxtPtr>(data));
    }
  }

  // How deep inside entity contents the parser is: libxml2 reads an entity's
  // content with a parser context of its own (whose input count goes one up
  // for each level), or as one more input of the same context.
  int EntityDepth(void* data) const {
    const auto* ctxt = static_cast<const xmlParserCtxt*>(data);
    if (ctxt == m_ctxt.get()) return ctxt->inputNr > 1 ? ctxt->inputNr - 1 : 0;
#if LIBXML_VERSION < 21300
    return std::max(1, ctxt->input_id - m_ctxt->input_id);
#else
    // From 2.13 every entity is read in the document's own context.
    return 1;
#endif
  }

  // The content of an entity being read: its text and markup, as pieces.
  struct Recording {
    int depth = 0;
    std::unique_ptr<EntityContent> content = std::make_unique<EntityContent>();
    std::string text;
    std::string markup;
    std::unique_ptr<MarkupWriter> writer;
    std::size_t textBytes = 0;
  };

  void FlushLiterals(Recording& recording) {
    if (!recording.text.empty())
      recording.content->m_text.push_back({std::move(recording.text), nullptr});
    if (!recording.markup.empty())
      recording.content->m_markup.push_back({std::move(recording.markup), nullptr});
    recording.text.clear();
    recording.markup.clear();
  }

  // The recording that an event at this depth belongs to, or null for the
  // document's own content. A recording deeper than the event is an entity
  // whose end was not reported; its content is given where it stood.
  Recording* RecordingFor(int depth) {
    while (!m_recordings.empty() && m_recordings.back()->depth > depth) {
      Deliver(Close(), m_recordings.empty() ? 0 : m_recordings.back()->depth);
    }
    if (depth == 0) return nullptr;
    if (m_recordings.empty() || m_recordings.back()->depth != depth) {
      // Kept where it is made: its writer writes into its markup.
      auto recording = std::make_unique<Recording>();
      recording->depth = depth;
      recording->writer = std::make_unique<MarkupWriter>(recording->markup, m_outer, "description");
      m_recordings.push_back(std::move(recording));
    }
    return m_recordings.back().get();
  }

  const EntityContent* Close() {
    Recording& recording = *m_recordings.back();
    FlushLiterals(recording);
    m_contents.push_back(std::move(recording.content));
    m_recordings.pop_back();
    return m_contents.back().get();
  }

  // An entity's content where its reference stands, at that depth.
  void Deliver(const EntityContent* content, int depth) {
    if (depth == 0) {
      if (!CountExpansion(content)) return;
      m_events.EntityReference(content);
      return;
    }
    Recording* recording = RecordingFor(depth);
    recording->writer->Child();
    if (content == nullptr) return;
    // A reference inside an entity is a node of its content, as it is in a tree.
    if (!CountNodes(m_ctxt.get(), 1)) return;
    FlushLiterals(*recording);
    recording->content->m_references =
        std::min(recording->content->m_references + 1 + content->m_references, MaxReferences);
    recording->content->m_text.push_back({{}, content});
    recording->content->m_markup.push_back({{}, content});
  }

  static void OnStartElement(void* data, const xmlChar* name, const xmlChar* prefix,
                             const xmlChar* uri, int namespaceCount, const xmlChar**,
                             int attributeCount, int defaultedCount, const xmlChar** attributes) {
    (void)namespaceCount;
    Guarded(data, [&](Parser& self) {
      // Defaulted attributes are not passed on. A value counts each entity
      // reference in it as a reference node, with a text node beside.
      const int given = attributeCount - defaultedCount;
      std::size_t nodes = 1;
      self.m_attributeList.clear();
      for (int i = 0; i < given; ++i) {
        const auto* value = reinterpret_cast<const char*>(attributes[i * 5 + 3]);
        const auto* end = reinterpret_cast<const char*>(attributes[i * 5 + 4]);
        const std::string_view raw(value, static_cast<std::size_t>(end - value));
        nodes += 1 + 2 * EntityReferencesIn(raw);
        self.m_attributeList.push_back({Text(attributes[i * 5]), Text(attributes[i * 5 + 1]),
                                        Text(attributes[i * 5 + 2]), raw});
      }
      if (!self.CountNodes(data, nodes)) return;
      self.m_lastText = TextKind::None;
      const int depth = self.EntityDepth(data);
      if (depth == 0 && ++self.m_elementDepth > MaxElementDepth) {
        self.OwnError(data, DepthMessage);
        return;
      }
      if (depth == 0 && !self.m_rootSeen) {
        self.m_rootSeen = true;
        self.m_rootName = reinterpret_cast<const char*>(name);
        if (prefix != nullptr)
          self.m_rootName = reinterpret_cast<const char*>(prefix) + (":" + self.m_rootName);
      }
      if (Recording* recording = self.RecordingFor(depth)) {
        try {
          recording->writer->Start(Text(name), Text(prefix), Text(uri), self.m_attributeList);
        } catch (const FeedError&) {
          recording->content->m_markupTooLarge = true;
        }
        return;
      }
      self.m_events.StartElement(Text(name), Text(prefix), Text(uri), self.m_attributeList);
    });
  }
  static void OnEndElement(void* data, const xmlChar*, const xmlChar*, const xmlChar*) {
    Guarded(data, [&](Parser& self) {
      self.m_lastText = TextKind::None;
      const int depth = self.EntityDepth(data);
      if (Recording* recording = self.RecordingFor(depth)) {
        recording->writer->End();
        return;
      }
      --self.m_elementDepth;
      self.m_events.EndElement();
    });
  }
  static std::string_view Text(const xmlChar* text) {
    return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text))
                           : std::string_view();
  }
  static std::size_t EntityReferencesIn(std::string_view value) {
    std::size_t references = 0;
    for (std::size_t at = value.find('&'); at != std::string_view::npos;
         at = value.find('&', at + 1)) {
      if (at + 1 < value.size() && value[at + 1] != '#') ++references;
    }
    return references;
  }

  enum class TextKind { None, Text, CData };

  // Text and CDATA count where a tree would make a node: libxml2 joins
  // adjacent text, and adjacent CDATA, into one. A text node past libxml2's
  // own limit of a text node is refused as it refuses it.
  static void OnCharacters(void* data, const xmlChar* text, int size) {
    OnText(data, text, size, TextKind::Text);
  }
  static void OnCData(void* data, const xmlChar* text, int size) {
    OnText(data, text, size, TextKind::CData);
  }
  // The usual text event takes a short way, with the rest out of line: the
  // document's own text, within its bounds, while no entity is read.
  static void OnText(void* data, const xmlChar* text, int size, TextKind kind) {
    Parser* self = Self(data);
    if (self == nullptr || !self->IsMoreOwnText(data, size, kind))
      return OtherText(data, text, size, kind);
    const auto bytes = static_cast<std::size_t>(size);
    if (self->m_lastText != kind) {
      ++self->m_nodes;
      self->m_lastText = kind;
      self->m_textRun = 0;
    }
    self->m_textRun += bytes;
    if (!self->m_events.wantsText) return;
    std::string* const sink = self->m_events.textSink;
    if (sink != nullptr && bytes <= MaxFieldBytes - std::min(MaxFieldBytes, sink->size()))
      return self->AppendOwnText(*sink, text, bytes);
    self->PassOwnText(text, bytes);
  }
  // Whether the event can take the short way; nothing is changed.
  bool IsMoreOwnText(void* data, int size, TextKind kind) const {
    if (data != m_ctxt.get() || size < 0 || m_thrown || !m_recordings.empty() ||
        m_ctxt->inputNr > 1)
      return false;
    // A new text node past the bound, or a text past its own, takes the general way.
    if (m_lastText != kind) return m_nodes < MaxDocumentNodes;
    return kind != TextKind::Text || m_textRun + static_cast<std::size_t>(size) <= MaxTextBytes;
  }
  [[gnu::noinline]] static void OtherText(void* data, const xmlChar* text, int size,
                                          TextKind kind) {
    Guarded(data, [&](Parser& self) { self.TextEvent(data, text, size, kind); });
  }
  [[gnu::noinline]] void AppendOwnText(std::string& sink, const xmlChar* text, std::size_t bytes) {
    try {
      sink.append(reinterpret_cast<const char*>(text), bytes);
    } catch (...) {
      m_thrown = std::current_exception();
      xmlStopParser(m_ctxt.get());
    }
  }
  [[gnu::noinline]] void PassOwnText(const xmlChar* text, std::size_t bytes) {
    try {
      m_events.Text(std::string_view(reinterpret_cast<const char*>(text), bytes));
    } catch (...) {
      m_thrown = std::current_exception();
      xmlStopParser(m_ctxt.get());
    }
  }
  // Runs for every piece of text: kept inline in the callbacks.
  [[gnu::always_inline]] void TextEvent(void* data, const xmlChar* text, int size, TextKind kind) {
    const std::size_t bytes = size > 0 ? static_cast<std::size_t>(size) : 0;
    if (m_lastText != kind) {
      m_lastText = kind;
      m_textRun = 0;
      if (!CountNodes(data, 1)) return;
    } else if (kind == TextKind::Text && m_textRun + bytes > MaxTextBytes) {
      HugeText(data);
      return;
    }
    m_textRun += bytes;
    const std::string_view piece(reinterpret_cast<const char*>(text), bytes);
    // Most text is the document's own, and most of it no field takes.
    if (data == m_ctxt.get() && m_recordings.empty() && m_ctxt->inputNr <= 1) {
      if (m_events.wantsText) m_events.Text(piece);
      return;
    }
    if (Recording* recording = RecordingFor(EntityDepth(data))) {
      if (recording->textBytes + bytes <= MaxFieldBytes + 1) {
        recording->text.append(piece);
        recording->textBytes += bytes;
      }
      recording->writer->Text(piece);
      if (recording->markup.size() > MaxFieldBytes) {
        recording->content->m_markupTooLarge = true;
        recording->markup.clear();
      }
      return;
    }
    if (m_events.wantsText) m_events.Text(piece);
  }
  void HugeText(void* data) { OwnError(data, HugeTextMessage); }
  // A bound of the tree libxml2 would build, kept by the reader where it
  // builds none: a well-formedness failure in the reader's own words.
  void OwnError(void* data, const char* message) {
    xmlError error{};
    error.level = XML_ERR_FATAL;
    error.code = 0;
    error.message = const_cast<char*>(message);
    error.line = xmlSAX2GetLineNumber(data);
    Record(error);
    xmlStopParser(static_cast<xmlParserCtxtPtr>(data));
  }

  // libxml2 reads an entity's content once, for its first reference, passing
  // its events here; each later reference takes what was recorded. An
  // entity's node list, left empty, is what makes libxml2 read it again for
  // every reference: a placeholder node stops that.
  static void OnReference(void* data, const xmlChar* name) {
    Guarded(data, [&](Parser& self) {
      self.m_lastText = TextKind::None;
      if (!self.CountNodes(data, 1)) return;
      const int depth = self.EntityDepth(data);
      xmlEntityPtr entity = DocumentOf(self.m_ctxt.get()) != nullptr
                                ? xmlGetDocEntity(DocumentOf(self.m_ctxt.get()), name)
                                : nullptr;
      const EntityContent* recorded = nullptr;
      if (!self.m_recordings.empty() && self.m_recordings.back()->depth == depth + 1) {
        recorded = self.Close();
      }
      const EntityContent* content = nullptr;
      if (entity != nullptr && entity->etype == XML_INTERNAL_GENERAL_ENTITY) {
        auto [known, added] = self.m_entities.try_emplace(entity, recorded);
        if (added && known->second == nullptr) {
          self.m_contents.push_back(std::make_unique<EntityContent>());
          known->second = self.m_contents.back().get();
        }
        content = known->second;
        if (added && entity->children == nullptr) {
          xmlNodePtr placeholder = xmlNewDocText(entity->doc, nullptr);
          if (placeholder != nullptr) {
            if (xmlAddChild(reinterpret_cast<xmlNodePtr>(entity), placeholder) == placeholder) {
              self.m_placeholders.push_back(placeholder);
            } else {
              xmlFreeNode(placeholder);
            }
          }
        }
      } else {
        content = recorded;
      }
      self.Deliver(content, depth);
    });
  }
  static void OnComment(void* data, const xmlChar*) {
    Guarded(data, [&](Parser& self) { self.OtherEvent(data); });
  }
  static void OnProcessingInstruction(void* data, const xmlChar*, const xmlChar*) {
    Guarded(data, [&](Parser& self) { self.OtherEvent(data); });
  }
  void OtherEvent(void* data) {
    m_lastText = TextKind::None;
    if (!CountNodes(data, 1)) return;
    if (Recording* recording = RecordingFor(EntityDepth(data))) {
      recording->writer->Child();
      return;
    }
    m_events.OtherNode();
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
  static void OnEntityDecl(void* data, const xmlChar* name, int type, const xmlChar* publicId,
                           const xmlChar* systemId, xmlChar* content) {
    Parser* self = Self(data);
    if (self != nullptr &&
        ++self->m_declarations > FreeDeclarations + self->m_fedBytes / BytesPerDeclaration) {
      self->OwnError(data, DeclarationsMessage);
      return;
    }
    xmlSAX2EntityDecl(data, name, type, publicId, systemId, content);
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

  // Appends an attribute value's text: character references as their
  // characters, entity references as their entity's text, read the same way.
  bool Resolve(std::string_view raw, std::string& out, std::size_t limit, int depth) const {
    if (depth > MaxEntityDepth) return true;
    std::size_t at = 0;
    while (at < raw.size()) {
      const std::size_t amp = raw.find('&', at);
      const std::string_view plain =
          raw.substr(at, amp == std::string_view::npos ? raw.npos : amp - at);
      if (plain.size() > limit - std::min(limit, out.size())) return false;
      out.append(plain);
      if (amp == std::string_view::npos) break;
      const std::size_t semicolon = raw.find(';', amp);
      if (semicolon == std::string_view::npos) {
        out.append(raw.substr(amp));
        break;
      }
      const std::string_view name = raw.substr(amp + 1, semicolon - amp - 1);
      at = semicolon + 1;
      if (!name.empty() && name[0] == '#') {
        AppendCharacter(out, name.substr(1));
        continue;
      }
      const std::string owned(name);
      const xmlEntity* entity =
          m_ctxt && DocumentOf(m_ctxt.get()) != nullptr
              ? xmlGetDocEntity(DocumentOf(m_ctxt.get()),
                                reinterpret_cast<const xmlChar*>(owned.c_str()))
              : nullptr;
      if (entity == nullptr || entity->content == nullptr) continue;
      const std::string_view content(reinterpret_cast<const char*>(entity->content));
      if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
        out.append(content);
      } else if (entity->etype == XML_INTERNAL_GENERAL_ENTITY) {
        if (!Resolve(content, out, limit, depth + 1)) return false;
      }
    }
    return out.size() <= limit;
  }

  static void AppendCharacter(std::string& out, std::string_view number) {
    unsigned long code = 0;
    const bool hex = !number.empty() && (number[0] == 'x' || number[0] == 'X');
    for (const char c : hex ? number.substr(1) : number) {
      const int digit = std::isdigit(static_cast<unsigned char>(c))
                            ? c - '0'
                            : (hex && std::isxdigit(static_cast<unsigned char>(c))
                                   ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                                   : -1);
      if (digit < 0 || code > 0x10ffff) return;
      code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
    }
    if (code == 0 || code > 0x10ffff) return;
    common::AppendUtf8(out, static_cast<char32_t>(code));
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

  static void OnThreadError(void* data, ErrorArgument error) {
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
    m_errorCode = error.code;
    m_error = error.message != nullptr ? error.message : "unknown error";
    while (!m_error.empty() && (m_error.back() == '\n' || m_error.back() == ' '))
      m_error.pop_back();
    m_errorLine = error.line;
    m_errorAfterRoot = m_rootSeen && m_elementDepth == 0;
    AlikeOnEveryRelease(error);
  }

  // The errors that releases of libxml2 report in other words or by other
  // codes, as one failure: the reader's own words for its bounds, and 2.9's
  // words (the first the reader was written for) for the others.
  void AlikeOnEveryRelease(const xmlError& error) {
    const std::string_view message = m_error;
    if (message.starts_with("Excessive depth in document")) {
      m_errorCode = 0;
      m_error = DepthMessage;
    } else if (error.code == XML_ERR_ENTITY_LOOP ||
               message.starts_with("Maximum entity amplification")) {
      m_errorCode = 0;
      m_error = ExpansionMessage;
    } else if (error.code == XML_ERR_TAG_NOT_FINISHED) {
      // The input ended inside an element.
      m_errorCode = XML_ERR_DOCUMENT_END;
    } else if (!m_rootSeen &&
               (error.code == XML_ERR_DOCUMENT_EMPTY || error.code == XML_ERR_DOCUMENT_END)) {
      // No element: the document is empty unless it begins with other than markup.
      if (!m_markupSeen || m_startsWithMarkup) {
        m_errorCode = XML_ERR_DOCUMENT_END;
      } else {
        m_errorCode = XML_ERR_DOCUMENT_EMPTY;
        m_error = "Document is empty";
      }
    } else if (error.code == XML_ERR_UNSUPPORTED_ENCODING && error.str1 != nullptr) {
      m_error = "Unsupported encoding " + std::string(error.str1);
    } else if (error.code == XML_ERR_INVALID_ENCODING && error.domain != XML_FROM_NAMESPACE) {
      NameBadBytes();
    }
  }

  // Bytes the encoding cannot read, named as 2.9 names them.
  void NameBadBytes() {
    std::string bytes = m_tail;
    bytes.append(m_slice);
    const BadBytes bad = BadBytesError(bytes, m_units);
    m_errorCode = bad.code;
    m_error = bad.message;
  }

  // The parser's own error channel; it passes the parser context as data.
  static void OnError(void* data, ErrorArgument error) { Report(Self(data), error); }

  static void Report(Parser* self, ErrorArgument error) {
    if (self != nullptr && error != nullptr && EndsParse(*error)) self->Record(*error);
  }

  void ThrowIfNotWellFormed() const {
    // Memory ran out under the reading process's cap.
    if (m_outOfMemory) throw std::bad_alloc();
    if (m_thrown) std::rethrow_exception(m_thrown);
    if (!m_limit.empty()) throw FeedError(m_limit);
    if (!m_error.empty()) Fail(m_errorLine, m_error, m_errorCode);
    // A parser that stopped passing events on has failed, reported or not.
    if (StoppedOrFailed(m_ctxt.get())) Fail(0, "the parser stopped");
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
  std::string m_transportCharset;
  XmlEvents& m_events;
  const PushParser& m_outer;
  std::string m_head;
  CtxtPtr m_ctxt;
  std::exception_ptr m_thrown;
  std::vector<XmlAttribute> m_attributeList;
  TextKind m_lastText = TextKind::None;
  int m_elementDepth = 0;
  std::size_t m_textRun = 0;
  std::vector<std::unique_ptr<Recording>> m_recordings;
  std::vector<std::unique_ptr<EntityContent>> m_contents;
  std::unordered_map<const void*, const EntityContent*> m_entities;
  std::string m_error;
  int m_errorLine = 0;
  int m_errorCode = 0;
  bool m_errorAfterRoot = false;
  bool m_rootSeen = false;
  std::string m_rootName;
  std::string m_limit;
  std::size_t m_nodes = 0;
  int m_attributeDefaults = 0;
  std::size_t m_fedBytes = 0;
  std::string_view m_slice;
  std::string m_tail;
  bool m_markupSeen = false;
  bool m_startsWithMarkup = false;
  std::uint64_t m_expanded = 0;
  std::size_t m_declarations = 0;
  std::vector<xmlNodePtr> m_placeholders;
  bool m_outOfMemory = false;
  AttributeCounter::Units m_units = AttributeCounter::Units::Bytes;
  AttributeCounter m_attributes;
  PublisherFixes m_fixes;
  std::unordered_set<const void*> m_scannedEntities;
};

PushParser::PushParser(std::string sourceName, XmlEvents& events)
    : m_parser(std::make_unique<Parser>(std::move(sourceName), events, *this)) {}

PushParser::~PushParser() = default;

void PushParser::SetTransportCharset(std::string charset) {
  m_parser->SetTransportCharset(std::move(charset));
}

void PushParser::Feed(std::string_view piece) { m_parser->Feed(piece); }

void PushParser::Finish() { m_parser->Finish(); }

std::optional<std::string> PushParser::ValueText(std::string_view rawValue,
                                                 std::size_t limit) const {
  return m_parser->ValueText(rawValue, limit);
}

bool EntityContent::Append(const std::vector<Piece>& pieces, bool markup, std::string& out,
                           std::size_t limit, int depth) {
  if (depth > MaxEntityDepth) return true;
  for (const Piece& piece : pieces) {
    if (piece.entity != nullptr) {
      if (markup && piece.entity->m_markupTooLarge) return false;
      if (!Append(markup ? piece.entity->m_markup : piece.entity->m_text, markup, out, limit,
                  depth + 1))
        return false;
      continue;
    }
    if (piece.literal.size() > limit - std::min(limit, out.size())) return false;
    out.append(piece.literal);
  }
  return true;
}

bool EntityContent::AppendText(std::string& out, std::size_t limit) const {
  return Append(m_text, false, out, limit, 0);
}

bool EntityContent::AppendMarkup(std::string& out, std::size_t limit) const {
  return !m_markupTooLarge && Append(m_markup, true, out, limit, 0);
}

namespace {

constexpr std::string_view XhtmlNamespace = "http://www.w3.org/1999/xhtml";

}  // namespace

void MarkupWriter::Child() {
  if (!m_open.empty()) m_open.back().hasChild = true;
}

void MarkupWriter::Start(std::string_view localName, std::string_view prefix, std::string_view uri,
                         std::span<const XmlAttribute> attributes) {
  Child();
  // An element's name as markup: XHTML's own without its prefix.
  std::string name(localName);
  if (!prefix.empty() && uri != XhtmlNamespace) name = std::string(prefix) + ":" + name;
  m_out += '<';
  m_out += name;
  for (const XmlAttribute& attribute : attributes) {
    m_out += ' ';
    if (!attribute.prefix.empty()) {
      m_out += attribute.prefix;
      m_out += ':';
    }
    m_out += attribute.localName;
    m_out += "=\"";
    const std::optional<std::string> value = m_parser.ValueText(attribute.rawValue, MaxFieldBytes);
    if (!value) {
      throw FeedError("The " + std::string(m_field) + " of an item is larger than " +
                      SizeText(MaxFieldBytes));
    }
    html::AppendEscaped(m_out, *value, true);
    m_out += '"';
  }
  m_out += '>';
  m_open.push_back({std::move(name), false});
}

void MarkupWriter::End() {
  if (m_open.empty()) return;
  const Open& open = m_open.back();
  if (open.hasChild || !html::IsVoidElement(open.name)) {
    m_out += "</";
    m_out += open.name;
    m_out += '>';
  }
  m_open.pop_back();
}

void MarkupWriter::Text(std::string_view text) {
  Child();
  html::AppendEscaped(m_out, text, false);
}

}  // namespace feeds

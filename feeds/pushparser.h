// SPDX-License-Identifier: MIT
// Internal to feeds_core: the parser that streams a feed's bytes as markup events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace feeds {

// Sets libxml2 up for the process, once (no entity is ever loaded from
// outside); a parser does it where it was not.
void InitXmlOnce();

// Pieces handed to the parser at once; small enough to keep it incremental.
inline constexpr std::size_t ParseSliceBytes = std::size_t{256} << 10;

// An attribute of a start tag as the parser gives it. Its value still holds
// the references it was written with ('&' itself as "&#38;"): ValueText
// resolves them.
struct XmlAttribute {
  std::string_view localName;
  std::string_view prefix;  // empty when none
  std::string_view uri;     // empty when in no namespace
  std::string_view rawValue;
};

// What an entity reference in content stands for: the character data and the
// markup of the entity's content, read once for the first reference and kept
// for the others (references inside are kept as references, so that nothing
// is multiplied in memory).
class EntityContent {
 public:
  // Appends the character data; false when that would pass limit bytes.
  bool AppendText(std::string& out, std::size_t limit) const;
  // Appends the markup, as MarkupWriter writes it; false past limit bytes.
  bool AppendMarkup(std::string& out, std::size_t limit) const;

 private:
  friend class PushParser;
  struct Piece {
    std::string literal;
    const EntityContent* entity = nullptr;
  };
  static bool Append(const std::vector<Piece>& pieces, bool markup, std::string& out,
                     std::size_t limit, int depth);
  std::vector<Piece> m_text;
  std::vector<Piece> m_markup;
  // The references the content holds, with those of their contents.
  std::uint64_t m_references = 0;
  bool m_markupTooLarge = false;
};

// The events of the document's own content, in order. What an entity's
// content holds comes as one EntityReference in its place, never as events:
// elements written inside an entity are part of a text, not of the feed's
// structure.
class XmlEvents {
 public:
  virtual ~XmlEvents() = default;
  virtual void StartElement(std::string_view localName, std::string_view prefix,
                            std::string_view uri, std::span<const XmlAttribute> attributes) = 0;
  virtual void EndElement() = 0;
  // Character data: text (entities of the XML itself resolved) or CDATA;
  // passed only while wantsText is set.
  virtual void Text(std::string_view text) = 0;
  // An entity reference; content is null for one with nothing to give (an
  // external or undeclared entity).
  virtual void EntityReference(const EntityContent* content) = 0;
  // A comment or processing instruction: nothing any text shows.
  virtual void OtherNode() = 0;

  bool wantsText = false;
  // While set, with wantsText, the document's own text is appended to it
  // directly, as long as it stays within MaxFieldBytes; text past that goes
  // to Text().
  std::string* textSink = nullptr;
};

// Writes markup as the page takes it: elements with their attributes, text
// escaped, XHTML's names without their prefix, void elements without an end
// tag when they are empty. Throws FeedError (naming field) when an attribute
// value is larger than MaxFieldBytes.
class MarkupWriter {
 public:
  MarkupWriter(std::string& out, const class PushParser& parser, std::string_view field)
      : m_out(out), m_parser(parser), m_field(field) {}
  void Start(std::string_view localName, std::string_view prefix, std::string_view uri,
             std::span<const XmlAttribute> attributes);
  void End();
  void Text(std::string_view text);
  // A child node that writes nothing (a comment), or that the caller writes
  // (an entity reference).
  void Child();
  std::string& Out() { return m_out; }

 private:
  struct Open {
    std::string name;
    bool hasChild = false;
  };
  std::string& m_out;
  const class PushParser& m_parser;
  std::string_view m_field;
  std::vector<Open> m_open;
};

// libxml2's push parser, fed piece by piece, in the encoding the document's
// declaration or byte-order mark names, handing each event to the events
// while the bytes arrive; no document tree is built. Nothing is ever loaded
// from outside: no DTD, no external entity. The parser's work is bounded, and
// each start tag's attributes counted, as the bytes arrive. A document is
// well-formed when the parser reports no fatal error; namespace errors (an
// undeclared prefix) and an entity left undeclared by an external DTD that is
// not read are not well-formedness errors in XML 1.0, so those documents
// load. Feed and Finish throw FeedError (sourceName names the document in
// its text) and std::bad_alloc when memory ran out; so does an event, which
// ends the parse.
class PushParser {
 public:
  PushParser(std::string sourceName, XmlEvents& events);
  ~PushParser();
  PushParser(const PushParser&) = delete;
  PushParser& operator=(const PushParser&) = delete;

  // The charset the transport names (HTTP's Content-Type): it wins over the
  // document's declaration, not over its byte-order mark. Before the first piece.
  void SetTransportCharset(std::string charset);

  void Feed(std::string_view piece);
  // Once the last piece has been fed.
  void Finish();

  // An attribute's value with its references resolved, or nothing when it
  // would be larger than limit bytes.
  std::optional<std::string> ValueText(std::string_view rawValue, std::size_t limit) const;

 private:
  class Parser;
  std::unique_ptr<Parser> m_parser;
};

}  // namespace feeds

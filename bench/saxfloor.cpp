// SPDX-License-Identifier: MIT
#include "bench/saxfloor.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include <libxml/parser.h>

#include "bench/floor.h"

namespace bench {
namespace {

using CtxtPtr = std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)>;

bool Is(const xmlChar* name, const char* literal) {
  return std::strcmp(reinterpret_cast<const char*>(name), literal) == 0;
}

// The element depth of items: 3 in RSS 2.0 (rss/channel/item), 2 in RSS 1.0
// (rdf:RDF/item) and Atom (feed/entry).
class Reader {
 public:
  // The parser context is made by the first piece, so a reader that was never fed has none and
  // Finish throws. Parse errors are not examined here; they surface in Finish.
  void Feed(const char* data, std::size_t size) {
    if (!m_ctxt) {
      // libxml2 detects the encoding from the first four bytes. Of a first piece of 10 bytes, 4 go
      // to the creation call and 6 to xmlParseChunk.
      const int head = static_cast<int>(std::min<std::size_t>(size, 4));
      xmlSAXHandler sax;
      // Callbacks left null are skipped, so no tree is built.
      std::memset(&sax, 0, sizeof sax);
      // Without this mark libxml2 would ignore the two Ns callbacks and look for the SAX1 ones,
      // which are null here.
      sax.initialized = XML_SAX2_MAGIC;
      sax.startElementNs = &Reader::OnStart;
      sax.endElementNs = &Reader::OnEnd;
      sax.characters = &Reader::OnText;
      sax.cdataBlock = &Reader::OnText;
      // The context keeps this pointer for the callbacks, so the reader must stay at its address
      // while parsing.
      m_ctxt.reset(xmlCreatePushParserCtxt(&sax, this, data, head, nullptr));
      if (!m_ctxt) throw std::runtime_error("xmlCreatePushParserCtxt failed");
      data += head;
      size -= static_cast<std::size_t>(head);
    }
    if (size > 0) xmlParseChunk(m_ctxt.get(), data, static_cast<int>(size), 0);
  }

  std::vector<SaxItem> Finish() {
    if (!m_ctxt) throw std::runtime_error("no bytes to parse");
    // The final 1 ends the input; an element still open now makes the document not well-formed.
    xmlParseChunk(m_ctxt.get(), nullptr, 0, 1);
    if (!m_ctxt->wellFormed) throw std::runtime_error("not well-formed");
    // Moves the items out, so a reader gives its result once.
    return std::move(m_items);
  }

 private:
  // The callbacks get the reader itself: the parser's user data. Without an
  // entity lookup only the references XML itself knows are resolved.
  static Reader& Of(void* data) { return *static_cast<Reader*>(data); }

  // Depth counts from 1 at the root and decides what an element is: in RSS 2.0 an item opens at
  // depth 3 and its fields at 4, in Atom at 2 and 3.
  static void OnStart(void* data, const xmlChar* localName, const xmlChar* prefix, const xmlChar*,
                      int, const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
    Reader& self = Of(data);
    const int depth = ++self.m_depth;
    if (depth == 1) {
      self.m_itemDepth = Is(localName, "rss") ? 3 : 2;
      return;
    }
    if (depth == self.m_itemDepth) {
      if (Is(localName, "item") || Is(localName, "entry")) {
        self.m_items.emplace_back();
        self.m_inItem = true;
      }
      return;
    }
    // Elements nested inside a field leave m_field alone, so the field resumes when they close.
    if (!self.m_inItem || depth != self.m_itemDepth + 1) return;
    SaxItem& item = self.m_items.back();
    const bool dc = prefix != nullptr && Is(prefix, "dc");
    if (Is(localName, "title")) {
      self.m_field = &item.title;
    } else if (Is(localName, "link")) {
      self.m_field = &item.link;
    } else if (Is(localName, "description") || Is(localName, "summary") ||
               Is(localName, "content")) {
      self.m_field = &item.description;
    } else if ((!dc && Is(localName, "pubDate")) || (dc && Is(localName, "date")) ||
               Is(localName, "updated") || Is(localName, "published")) {
      // The first date an item gives is its date.
      if (!item.date.empty()) return;
      self.m_field = &item.date;
    } else {
      return;
    }
    // A repeated field replaces the earlier one: a summary followed by content leaves the content.
    self.m_field->clear();
    // Atom's link is its href; each attribute comes as five pointers.
    for (int a = 0; a < attributeCount && self.m_field == &item.link; ++a) {
      const xmlChar** attribute = attributes + 5 * a;
      if (Is(attribute[0], "href")) {
        // Pointers 3 and 4 bound the value, which has no terminating null.
        item.link.assign(reinterpret_cast<const char*>(attribute[3]),
                         reinterpret_cast<const char*>(attribute[4]));
      }
    }
  }

  static void OnEnd(void* data, const xmlChar*, const xmlChar*, const xmlChar*) {
    Reader& self = Of(data);
    // The old value is the depth of the element being closed.
    const int depth = self.m_depth--;
    if (depth == self.m_itemDepth + 1) self.m_field = nullptr;
    if (depth == self.m_itemDepth) self.m_inItem = false;
  }

  static void OnText(void* data, const xmlChar* text, int size) {
    Reader& self = Of(data);
    // The parser may deliver one text in several pieces, hence the append. Text of nested elements
    // is left out: "a<b>c</b>d" in a title gives "ad".
    if (self.m_field != nullptr && self.m_depth == self.m_itemDepth + 1) {
      self.m_field->append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
    }
  }

  CtxtPtr m_ctxt{nullptr, &xmlFreeParserCtxt};
  std::vector<SaxItem> m_items;
  // Points into the last of m_items. It is cleared when the field closes, before another item can
  // make the vector reallocate.
  std::string* m_field = nullptr;
  int m_depth = 0;
  int m_itemDepth = 3;
  bool m_inItem = false;
};

void FeedReader(void* reader, const char* data, std::size_t size) {
  static_cast<Reader*>(reader)->Feed(data, size);
}

// What each byte becomes inside a JSON string: empty for itself.
const std::array<std::string, 256>& JsonEscapes() {
  static const std::array<std::string, 256> escapes = [] {
    std::array<std::string, 256> table;
    for (int byte = 0; byte < 0x20; ++byte) {
      char text[8];
      std::snprintf(text, sizeof text, "\\u%04x", byte);
      table[static_cast<std::size_t>(byte)] = text;
    }
    for (const auto& [byte, text] : {std::pair{'"', "\\\""},
                                     {'\\', "\\\\"},
                                     {'\n', "\\n"},
                                     {'\r', "\\r"},
                                     {'\t', "\\t"},
                                     {'\b', "\\b"},
                                     {'\f', "\\f"}}) {
      table[static_cast<unsigned char>(byte)] = text;
    }
    return table;
  }();
  return escapes;
}

// Copies unescaped runs whole: for a"b it appends a, then the escape, then b as the last run.
// Bytes from 0x80 up have no escape, so UTF-8 passes unchanged.
void AppendJsonString(std::string& out, std::string_view text) {
  const std::array<std::string, 256>& escapes = JsonEscapes();
  out += '"';
  const char* run = text.data();
  for (const char& c : text) {
    const std::string& escape = escapes[static_cast<unsigned char>(c)];
    if (escape.empty()) continue;
    out.append(run, &c);
    out += escape;
    run = &c + 1;
  }
  out.append(run, text.data() + text.size());
  out += '"';
}

}  // namespace

std::vector<SaxItem> SaxFloorFetch(const std::string& url) {
  Reader reader;
  FloorFetch(url, &FeedReader, &reader);
  return reader.Finish();
}

std::vector<SaxItem> SaxFloorParse(std::string_view bytes) {
  Reader reader;
  FloorPieces(bytes, &FeedReader, &reader);
  return reader.Finish();
}

std::string SaxFloorJson(const std::vector<SaxItem>& items) {
  // The 64 covers the 55 bytes around the items, and the 80 the 60 bytes of keys, quotes and
  // punctuation in each.
  std::size_t size = 64;
  for (const SaxItem& item : items) {
    size += item.title.size() + item.link.size() + item.description.size() + item.date.size() + 80;
  }
  std::string out;
  // The extra eighth is room for escapes; beyond it the string merely reallocates.
  out.reserve(size + size / 8);
  out += "{\"wellformed\": true,\n \"items\": [";
  for (std::size_t at = 0; at < items.size(); ++at) {
    out += at == 0 ? "\n  {\"title\": " : ",\n  {\"title\": ";
    AppendJsonString(out, items[at].title);
    out += ", \"link\": ";
    AppendJsonString(out, items[at].link);
    out += ", \"description\": ";
    AppendJsonString(out, items[at].description);
    out += ", \"date\": ";
    AppendJsonString(out, items[at].date);
    out += '}';
  }
  // An empty list closes on the same line, as [].
  if (!items.empty()) out += "\n ";
  out += "],\n \"failure\": null}\n";
  return out;
}

}  // namespace bench

// SPDX-License-Identifier: MIT
#include "pages/sanitizer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gumbo.h>

#include "common/isolatedjob.h"
#include "common/littleendian.h"
#include "common/text.h"
#include "feeds/htmltext.h"
#include "feeds/urlresolve.h"
#include "pages/htmltokens.h"
#include "pages/inlinestyle.h"
#include "pages/pagejobs.h"
#include "pages/stackedmarks.h"

namespace pages {
namespace {

// A field is parsed where the page puts it: in a table cell of the body, so
// that a <body> or <html> tag in it lends its attributes to the page's own.
constexpr std::string_view Context = "<body><table><tr><td>";

// Parsed right after the field: it comes out as an element at exactly that
// place only when the field leaves the parser in plain HTML content.
constexpr std::string_view Probe = "<rezi-probe>";

// The parser's time and memory grow with the number of tags times the depth
// of the open elements (it looks through them for most tags and keeps a copy
// of them with each parse error): a field whose tags, each counted with the
// depth at which it stands, add up to more than this is shown as text. Many
// tags at a modest depth, as in long tables and highlighted code, cost time
// in step with their number.
constexpr std::size_t MaxStackWork = std::size_t{1} << 24;

// Attributes one tag may have: the parser's duplicate check takes time
// that grows with their square.
constexpr std::size_t MaxAttributesPerTag = 256;

// The work of reading every tag, also those inside other tags, per byte of
// the field and in all; a field that needs more is shown as text.
constexpr std::size_t ScanStepsPerByte = 16;
constexpr std::size_t ScanBudget = 1 << 16;

// Copies of formatting elements the parser may make (see
// ReopensTooManyFormattingElements); past this a field is shown as text.
constexpr std::size_t MaxFormattingCopies = 250000;

// Rounds that cut exact spans; later rounds cut from the first finding to
// the end, so that removals that keep joining new markup end soon.
constexpr int ExactRounds = 4;

struct Span {
  std::size_t begin;
  std::size_t end;
  // Written in the span's place.
  std::string replacement;
};

// What one parse found, as offsets into the field: spans to cut or write
// anew, where an unclosed tail begins, and tables the field leaves open.
struct Findings {
  std::vector<Span> active;
  std::optional<std::size_t> tail;
  std::vector<std::size_t> openTables;

  void Cut(std::size_t begin, std::size_t end) {
    if (begin < end) active.push_back({begin, end, {}});
  }
  void Replace(std::size_t begin, std::size_t end, std::string text) {
    active.push_back({begin, end, std::move(text)});
  }
  void CutTail(std::size_t from) { tail = std::min(tail.value_or(from), from); }
  bool empty() const { return active.empty() && !tail && openTables.empty(); }
  // Where the first finding lies.
  std::size_t First(std::size_t fieldSize) const {
    std::size_t from = tail.value_or(fieldSize);
    for (const Span& span : active) from = std::min(from, span.begin);
    for (std::size_t table : openTables) from = std::min(from, table);
    return from;
  }
};

// Text for an attribute value or element content: nothing in it can end the
// value or start markup.
std::string Escaped(std::string_view text) {
  std::string written;
  html::AppendEscaped(written, text,
                      html::Escape::Markup | html::Escape::DoubleQuote | html::Escape::SingleQuote |
                          html::Escape::EscapeCharacter);
  return written;
}

// Blanks and control characters, which browsers drop around and inside a
// URL's scheme (tab and line ends anywhere, the rest at the ends).
bool IsBlankOrControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7f;
}

// The text in lowercase without blanks and control characters. The parser
// gives U+FFFD for a control character where the browser keeps it, so that
// goes too.
std::string WithoutBlanks(std::string_view text) {
  constexpr std::string_view replacement = "\xef\xbf\xbd";
  std::string kept;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.substr(at, replacement.size()) == replacement) {
      at += replacement.size() - 1;
    } else if (!IsBlankOrControl(text[at])) {
      kept += common::AsciiLowercase(text[at]);
    }
  }
  return kept;
}

// Whether a URL, as the browser has it after decoding character references,
// runs script: a javascript:-like scheme, or a data: URL other than an image
// (an XML image such as SVG only where it is loaded as an image, which runs
// no script).
bool UrlRunsScript(std::string_view url, bool loadedAsImage) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = WithoutBlanks(url.substr(0, colon));
  if (scheme == "javascript" || scheme == "vbscript" || scheme == "livescript" ||
      scheme == "mocha") {
    return true;
  }
  if (scheme != "data") return false;
  std::string_view rest = url.substr(colon + 1);
  rest = rest.substr(0, rest.find_first_of(",;"));
  const std::string mediaType = WithoutBlanks(rest);
  if (!mediaType.starts_with("image/")) return true;
  // The browser shows any XML type as an XML document, where XHTML and SVG
  // script runs (image/svg+xml, but also image/x+xml).
  return !loadedAsImage && (mediaType.ends_with("+xml") || mediaType.ends_with("/xml"));
}

// A list of URLs (srcset, ping, SVG animation values): any entry counts,
// whether the list is split at commas and semicolons or also at blanks.
bool UrlListRunsScript(std::string_view list, bool loadedAsImage) {
  for (std::string_view separators : {std::string_view(",;"), std::string_view(",; \t\n\f\r")}) {
    std::size_t begin = 0;
    while (begin <= list.size()) {
      const auto end = std::min(list.find_first_of(separators, begin), list.size());
      if (UrlRunsScript(list.substr(begin, end - begin), loadedAsImage)) return true;
      begin = end + 1;
    }
  }
  return false;
}

// Attributes that hold a URL; to, from and by are the values of SVG animations.
constexpr std::array<std::string_view, 22> UrlAttributes = {
    "href",   "src",      "action",  "formaction", "data",     "poster", "background", "codebase",
    "cite",   "longdesc", "dynsrc",  "lowsrc",     "manifest", "icon",   "profile",    "classid",
    "usemap", "code",     "datasrc", "to",         "from",     "by"};
constexpr std::array<std::string_view, 5> UrlListAttributes = {"srcset", "imagesrcset", "ping",
                                                               "archive", "values"};
constexpr std::array<std::string_view, 6> ImageAttributes = {"srcset", "imagesrcset", "lowsrc",
                                                             "dynsrc", "poster",      "background"};

// Whether an attribute, its value as the browser has it after decoding
// character references, runs script. The tag is the element's lowercase
// HTML name, or empty for an element outside HTML.
bool AttributeRunsScript(std::string_view tag, std::string_view attributeName,
                         std::string_view value) {
  const std::string name = html::LocalName(attributeName);
  if (name.starts_with("on") || name == "srcdoc") return true;
  // SVG animation that would set an event handler.
  if (name == "attributename")
    return html::LocalName(html::TrimmedHtmlWhitespace(value)).starts_with("on");
  const bool loadedAsImage = html::IsOneOf(name, ImageAttributes) ||
                             (name == "src" && (tag == "img" || tag == "source" || tag == "input"));
  if (html::IsOneOf(name, UrlListAttributes)) return UrlListRunsScript(value, loadedAsImage);
  if (html::IsOneOf(name, UrlAttributes) || (name == "value" && tag == "param")) {
    return UrlRunsScript(value, loadedAsImage);
  }
  return false;
}

// Whether the judgement of an attribute depends on its value.
bool ValueMatters(std::string_view attributeName) {
  const std::string name = html::LocalName(attributeName);
  return name == "attributename" || name == "value" || name == "http-equiv" ||
         html::IsOneOf(name, UrlListAttributes) || html::IsOneOf(name, UrlAttributes);
}

// A meta that refreshes the page or sends it elsewhere, whatever the target.
bool IsRefresh(std::string_view httpEquiv) {
  return common::AsciiLowercase(html::TrimmedHtmlWhitespace(httpEquiv)) == "refresh";
}

bool IsMetaRefresh(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_META) return false;
  for (unsigned i = 0; i < element.attributes.length; ++i) {
    const auto& attribute = *static_cast<const GumboAttribute*>(element.attributes.data[i]);
    if (common::AsciiLowercase(attribute.name) == "http-equiv" && IsRefresh(attribute.value))
      return true;
  }
  return false;
}

// Elements read as text in HTML content but as markup in SVG or MathML.
bool ReadAsTextInHtml(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_PLAINTEXT:
      return true;
    default:
      return false;
  }
}

// Elements that change how what follows them is parsed: their content is
// text, most tags in them are dropped (select), or they decide which end
// tags close a select (table, template). A field must not end inside one.
bool ChangesLaterParsing(GumboTag tag) {
  return ReadAsTextInHtml(tag) || tag == GUMBO_TAG_SELECT || tag == GUMBO_TAG_TABLE ||
         tag == GUMBO_TAG_TEMPLATE;
}

// Whether text holds the lowercase needle, in any case.
bool ContainsNoCase(std::string_view text, std::string_view lowerNeedle) {
  const auto found = std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(),
                                 [](char a, char b) { return common::AsciiLowercase(a) == b; });
  return found != text.end();
}

// The sorted offsets at which text holds the lowercase needle, in any case,
// followed by a character that ends a tag name (when nameEnd is set).
std::vector<std::size_t> FindAllNoCase(std::string_view text, std::string_view lowerNeedle,
                                       bool nameEnd) {
  std::vector<std::size_t> offsets;
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (!html::StartsWithNoCase(text.substr(at), lowerNeedle)) continue;
    const std::size_t next = at + lowerNeedle.size();
    if (nameEnd && next < text.size() && !html::EndsName(text[next])) continue;
    offsets.push_back(at);
  }
  return offsets;
}

// The first of the sorted offsets in [from, limit), or npos.
std::size_t FirstBetween(const std::vector<std::size_t>& offsets, std::size_t from,
                         std::size_t limit) {
  const auto found = std::lower_bound(offsets.begin(), offsets.end(), from);
  return found != offsets.end() && *found < limit ? *found : std::string_view::npos;
}

struct OutputDeleter {
  void operator()(GumboOutput* output) const {
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
};
using ParseTree = std::unique_ptr<GumboOutput, OutputDeleter>;

// The parser's own options, errors recorded without limit: where it stops
// recording, it no longer resets its tag buffer after a duplicate attribute
// and reads the next attribute's name wrong.
ParseTree Parse(const std::string& buffer) {
  ParseTree tree(gumbo_parse_with_options(&kGumboDefaultOptions, buffer.data(), buffer.size()));
  if (!tree) throw std::bad_alloc();
  return tree;
}

struct OpenedElement {
  GumboTag tag;
  std::size_t offset;
  // Where the parser closed it, by its own end tag or another token, or npos
  // where it is still open at the field's end.
  std::size_t end;
};

bool IsTablePart(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TR:
      return true;
    default:
      return false;
  }
}

// The lowercase name of the tag whose '<' is at offset.
std::string TagNameAt(std::string_view text, std::size_t offset) {
  std::string name;
  for (std::size_t at = offset + 1; at < text.size() && !html::EndsName(text[at]); ++at) {
    name += common::AsciiLowercase(text[at]);
  }
  return name;
}

bool IsFrameElement(std::string_view name) {
  constexpr std::array<std::string_view, 8> names = {"iframe", "frame",  "object",      "embed",
                                                     "applet", "portal", "fencedframe", "frameset"};
  return html::IsOneOf(name, names);
}

// The value as an absolute http(s) address, or empty: blanks at its ends go,
// and one with a control character or blank inside is none.
std::string WebAddress(std::string_view value) {
  while (!value.empty() && IsBlankOrControl(value.front())) value.remove_prefix(1);
  while (!value.empty() && IsBlankOrControl(value.back())) value.remove_suffix(1);
  if (std::any_of(value.begin(), value.end(), IsBlankOrControl)) return {};
  if (!html::StartsWithNoCase(value, "http://") && !html::StartsWithNoCase(value, "https://"))
    return {};
  return std::string(value);
}

// Attributes whose one address is resolved against the item's base, and
// the list whose candidates are.
constexpr std::array<std::string_view, 5> ResolvedAttributes = {"href", "src", "poster", "cite",
                                                                "background"};
constexpr std::string_view ResolvedListAttribute = "srcset";

// Whether relative addresses may resolve against the base: only a web or
// file address, so that no resolved address takes a scheme that runs script.
bool ResolvesAgainst(std::string_view base) {
  return html::StartsWithNoCase(base, "http://") || html::StartsWithNoCase(base, "https://") ||
         html::StartsWithNoCase(base, "file:");
}

// The address resolved against the base where it is relative, else as written.
std::string ResolvedAddress(std::string_view base, std::string_view value) {
  if (feeds::HasUrlScheme(html::TrimmedHtmlWhitespace(value))) return std::string(value);
  return feeds::ResolveReference(base, value);
}

// A srcset with each candidate's address resolved, its descriptors and the
// text between candidates as written (candidates read as HTML reads them:
// an address runs to a blank, commas at its end part it from the next).
std::string ResolvedSourceSet(std::string_view base, std::string_view list) {
  std::string written;
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t begin = at;
    while (at < list.size() && (html::IsHtmlWhitespace(list[at]) || list[at] == ',')) ++at;
    written.append(list.substr(begin, at - begin));
    std::size_t end = at;
    while (end < list.size() && !html::IsHtmlWhitespace(list[end])) ++end;
    std::size_t urlEnd = end;
    while (urlEnd > at && list[urlEnd - 1] == ',') --urlEnd;
    if (urlEnd > at) written += ResolvedAddress(base, list.substr(at, urlEnd - at));
    written.append(list.substr(urlEnd, end - urlEnd));
    // Descriptors run to the next comma outside parentheses.
    int depth = 0;
    at = end;
    while (at < list.size() && (list[at] != ',' || depth > 0) && urlEnd == end) {
      if (list[at] == '(') ++depth;
      if (list[at] == ')' && depth > 0) --depth;
      ++at;
    }
    written.append(list.substr(end, at - end));
  }
  return written;
}

// What the tree shows of the field's own markup, by offsets in the field,
// for judging the tags the scan found: sorted once the parse is inspected.
struct FieldShape {
  // The field holds SVG or MathML.
  bool foreign = false;
  // The elements the field's own start tags opened, in the order of their tags.
  std::vector<OpenedElement> opened;
  // The start tags of those elements, and the comments that end where HTML ends them.
  std::vector<Span> startTags;
  std::vector<Span> comments;
  // The tokens of the field that closed an element of the page around it.
  std::vector<std::size_t> closesPage;
};

// One parse of the context, a field and the probe, and what it shows.
class FieldParse {
 public:
  explicit FieldParse(std::string_view field)
      : m_buffer(std::string(Context) + std::string(field) + std::string(Probe)),
        m_begin(Context.size()),
        m_end(Context.size() + field.size()),
        m_tree(Parse(m_buffer)) {
    m_shape.foreign = ContainsNoCase(field, "<svg") || ContainsNoCase(field, "<math");
  }

  // Complete once Inspect has run.
  const FieldShape& Shape() const { return m_shape; }

  // Whether what follows the field lands in the page's cell around it: known
  // once Inspect has run.
  bool ProbeInCell() const { return m_probeInCell; }

  Findings Inspect() {
    FindIsindex();
    std::vector<const GumboNode*> pending{m_tree->document};
    while (!pending.empty()) {
      const GumboNode* node = pending.back();
      pending.pop_back();
      const GumboVector* children = nullptr;
      switch (node->type) {
        case GUMBO_NODE_DOCUMENT:
          children = &node->v.document.children;
          break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
          InspectElement(*node);
          children = &node->v.element.children;
          break;
        case GUMBO_NODE_COMMENT:
        case GUMBO_NODE_CDATA:
          InspectComment(*node);
          break;
        default:
          break;
      }
      if (children == nullptr) continue;
      for (unsigned i = 0; i < children->length; ++i) {
        pending.push_back(static_cast<const GumboNode*>(children->data[i]));
      }
    }
    // A tag cut off by the end of the input is dropped; the parser's end
    // then lies at the start of that tag.
    const std::size_t parserEnd = m_tree->root->v.element.end_pos.offset;
    if (parserEnd < m_end) CutTailAt(parserEnd);
    if (!m_probeFound && !m_findings.tail) {
      // Swallowed by a tag that leaves no trace, such as an end tag.
      const auto lastTag = Field().rfind('<');
      m_findings.CutTail(lastTag == std::string_view::npos ? 0 : lastTag);
    }
    std::sort(m_shape.closesPage.begin(), m_shape.closesPage.end());
    std::sort(m_shape.opened.begin(), m_shape.opened.end(),
              [](const OpenedElement& a, const OpenedElement& b) { return a.offset < b.offset; });
    const auto byBegin = [](const Span& a, const Span& b) { return a.begin < b.begin; };
    std::sort(m_shape.startTags.begin(), m_shape.startTags.end(), byBegin);
    std::sort(m_shape.comments.begin(), m_shape.comments.end(), byBegin);
    return std::move(m_findings);
  }

  // The relative addresses of the field's attributes written resolved
  // against the base, as replacements of their values.
  Findings ResolvedAddresses(std::string_view base) const {
    Findings resolved;
    std::vector<const GumboNode*> pending{m_tree->document};
    while (!pending.empty()) {
      const GumboNode* node = pending.back();
      pending.pop_back();
      const GumboVector* children = nullptr;
      if (node->type == GUMBO_NODE_DOCUMENT) children = &node->v.document.children;
      if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
        ResolveAttributes(node->v.element, base, resolved);
        children = &node->v.element.children;
      }
      if (children == nullptr) continue;
      for (unsigned i = 0; i < children->length; ++i) {
        pending.push_back(static_cast<const GumboNode*>(children->data[i]));
      }
    }
    return resolved;
  }

 private:
  std::string_view Field() const {
    return std::string_view(m_buffer).substr(m_begin, m_end - m_begin);
  }
  std::size_t OffsetOf(const char* pointer) const {
    return static_cast<std::size_t>(pointer - m_buffer.data());
  }
  bool InField(std::size_t offset) const { return offset >= m_begin && offset < m_end; }

  // Spans in buffer offsets, clamped to the field.
  void CutAt(std::size_t begin, std::size_t end) {
    begin = std::max(begin, m_begin);
    end = std::min(end, m_end);
    if (begin < end) m_findings.Cut(begin - m_begin, end - m_begin);
  }
  void CutTailAt(std::size_t from) { m_findings.CutTail(std::max(from, m_begin) - m_begin); }

  // Offsets in the buffer, found once per parse on first use.
  const std::vector<std::size_t>& Offsets(std::optional<std::vector<std::size_t>>& cache,
                                          std::string_view lowerNeedle, bool nameEnd) const {
    if (!cache)
      cache = FindAllNoCase(std::string_view(m_buffer).substr(0, m_end), lowerNeedle, nameEnd);
    return *cache;
  }

  // A browser that no longer knows isindex keeps it as an element with its
  // attributes, where the parser may drop the tag: take its name away.
  void FindIsindex() {
    constexpr std::string_view opening = "<isindex";
    std::optional<std::vector<std::size_t>> found;
    for (std::size_t at : Offsets(found, opening, true)) CutAt(at, at + opening.size());
  }

  // Where an element's text ends: after its own end tag, at the start of
  // another end tag or token that closed it, or at the end of the field.
  std::size_t ElementEnd(const GumboElement& element, std::size_t contentBegin) const {
    std::size_t end = element.end_pos.offset;
    if (element.original_end_tag.length > 0) {
      end = OffsetOf(element.original_end_tag.data);
      if (HasOwnEndTag(element)) end += element.original_end_tag.length;
    }
    return std::clamp(end, contentBegin, m_end);
  }

  static bool HasOwnEndTag(const GumboElement& element) {
    if (element.original_end_tag.length == 0 || element.tag == GUMBO_TAG_UNKNOWN) return false;
    const std::string_view endTag(element.original_end_tag.data, element.original_end_tag.length);
    const std::string opening = "</" + std::string(gumbo_normalized_tagname(element.tag));
    if (!html::StartsWithNoCase(endTag, opening)) return false;
    const char next = endTag.size() > opening.size() ? endTag[opening.size()] : '>';
    return html::EndsName(next);
  }

  // Whether the cell of the context holds the node: the parser kept it open
  // through the field, and no table part of the field took the node out.
  bool InContextCell(const GumboNode& node) const {
    for (const GumboNode* up = node.parent; up != nullptr; up = up->parent) {
      if (up->type != GUMBO_NODE_ELEMENT) continue;
      const GumboElement& around = up->v.element;
      if (around.tag_namespace == GUMBO_NAMESPACE_HTML && around.tag == GUMBO_TAG_TD &&
          around.original_tag.length > 0 && around.start_pos.offset < m_begin) {
        return true;
      }
    }
    return false;
  }

  // Whether the nearest table around an element is one the field opened
  // (or a template the field opened holds it).
  bool InOwnTable(const GumboNode& node) const {
    for (const GumboNode* up = node.parent; up != nullptr; up = up->parent) {
      if (up->type != GUMBO_NODE_ELEMENT && up->type != GUMBO_NODE_TEMPLATE) continue;
      const GumboElement& around = up->v.element;
      if (around.tag_namespace != GUMBO_NAMESPACE_HTML) continue;
      if (around.tag == GUMBO_TAG_TABLE || around.tag == GUMBO_TAG_TEMPLATE) {
        return around.original_tag.length > 0 && InField(around.start_pos.offset);
      }
    }
    return false;
  }

  void InspectElement(const GumboNode& node) {
    const GumboElement& element = node.v.element;
    if (element.original_tag.data == m_buffer.data() + m_end &&
        element.original_tag.length == Probe.size()) {
      m_probeFound = true;
      m_probeInCell = InContextCell(node);
    }
    // An element of the page that the field's markup closes, by an end tag
    // or by a start tag that implies one: what follows would leave the cell.
    if (element.start_pos.offset < m_begin && InField(element.end_pos.offset)) {
      m_shape.closesPage.push_back(element.end_pos.offset - m_begin);
    }
    const bool html = element.tag_namespace == GUMBO_NAMESPACE_HTML;
    const std::string_view tag =
        html && element.tag != GUMBO_TAG_UNKNOWN ? gumbo_normalized_tagname(element.tag) : "";
    for (unsigned i = 0; i < element.attributes.length; ++i) {
      const auto& attribute = *static_cast<const GumboAttribute*>(element.attributes.data[i]);
      // Attributes the parser made up have no place in the text.
      if (!InField(attribute.name_start.offset)) continue;
      if (AttributeRunsScript(tag, attribute.name, attribute.value)) {
        CutAt(attribute.name_start.offset,
              std::max(attribute.name_end.offset, attribute.value_end.offset));
      }
    }
    const std::size_t start = element.start_pos.offset;
    if (element.original_tag.length == 0 || !InField(start)) return;
    const std::size_t tagEnd = start + element.original_tag.length;
    if (element.original_tag.data[0] == '<' && element.original_tag.length > 1 &&
        element.original_tag.data[1] != '/') {
      const std::size_t end = element.end_pos.offset < m_end ? element.end_pos.offset - m_begin
                                                             : std::string_view::npos;
      m_shape.opened.push_back({element.tag, start - m_begin, end});
      if (tagEnd <= m_end) m_shape.startTags.push_back({start - m_begin, tagEnd - m_begin, {}});
    }

    if (element.tag == GUMBO_TAG_SCRIPT) CutAt(start, ElementEnd(element, tagEnd));
    // A style sheet of the field would restyle the whole page.
    if (element.tag == GUMBO_TAG_STYLE) CutAt(start, ElementEnd(element, tagEnd));
    if (html) InspectFrame(element, start, tagEnd);
    if (IsMetaRefresh(element)) CutAt(start, tagEnd);
    // A cell, row or other part of a table outside a table of the field's
    // own would close the page's cell around the field.
    if (html && IsTablePart(element.tag) && !InOwnTable(node)) CutAt(start, tagEnd);
    if (html && element.tag == GUMBO_TAG_NOSCRIPT) InspectNoscript(element, start, tagEnd);
    if (m_shape.foreign && ReadAsTextInHtml(element.tag)) {
      InspectTextElementNearForeign(element, start, tagEnd);
    }

    // Open at the end of the field, where the next field would be read in
    // it. A table cut off is closed instead, the field's end tag for it
    // written after the field.
    if (element.end_pos.offset >= m_end && html && element.tag == GUMBO_TAG_TABLE) {
      m_findings.openTables.push_back(start - m_begin);
    } else if (element.end_pos.offset >= m_end && (!html || ChangesLaterParsing(element.tag))) {
      CutTailAt(start);
    }
    if (tagEnd > m_end) CutTailAt(start);
  }

  // The parser reads noscript content as markup, as a browser with script
  // off does; with script on it is text up to the first </noscript>. Both
  // readings agree when that is the element's own end tag and no form inside
  // changes which later forms count.
  void InspectNoscript(const GumboElement& element, std::size_t start, std::size_t tagEnd) {
    constexpr std::string_view closing = "</noscript";
    const std::size_t textEnd = FirstBetween(Offsets(m_noscriptEnds, closing, true), tagEnd, m_end);
    const bool agree =
        textEnd != std::string_view::npos && element.original_end_tag.length > 0 &&
        OffsetOf(element.original_end_tag.data) == textEnd &&
        FirstBetween(Offsets(m_forms, "<form", true), tagEnd, textEnd) == std::string_view::npos;
    if (!agree) CutAt(start, textEnd == std::string_view::npos ? m_end : textEnd + closing.size());
  }

  // Where SVG or MathML is in the field, whether an element such as style is
  // read as text or as markup depends on details of tree building in which
  // parsers differ; keep it only where both readings give the same.
  void InspectTextElementNearForeign(const GumboElement& element, std::size_t start,
                                     std::size_t tagEnd) {
    const std::size_t end = ElementEnd(element, tagEnd);
    const bool agree =
        HasOwnEndTag(element) &&
        FirstBetween(Offsets(m_tagOpenings, "<", false), tagEnd,
                     OffsetOf(element.original_end_tag.data)) == std::string_view::npos;
    if (!agree) CutAt(start, end);
  }

  void ResolveAttributes(const GumboElement& element, std::string_view base,
                         Findings& resolved) const {
    const bool html = element.tag_namespace == GUMBO_NAMESPACE_HTML;
    const std::string_view tag =
        html && element.tag != GUMBO_TAG_UNKNOWN ? gumbo_normalized_tagname(element.tag) : "";
    for (unsigned i = 0; i < element.attributes.length; ++i) {
      const auto& attribute = *static_cast<const GumboAttribute*>(element.attributes.data[i]);
      const GumboStringPiece& written = attribute.original_value;
      if (written.length == 0 || written.data < m_buffer.data() ||
          !InField(OffsetOf(written.data)) || OffsetOf(written.data) + written.length > m_end) {
        continue;
      }
      const std::string name = html::LocalName(attribute.name);
      std::string value;
      if (html::IsOneOf(name, ResolvedAttributes))
        value = ResolvedAddress(base, attribute.value);
      else if (name == ResolvedListAttribute)
        value = ResolvedSourceSet(base, attribute.value);
      else
        continue;
      if (value == attribute.value || AttributeRunsScript(tag, attribute.name, value)) continue;
      const std::size_t begin = OffsetOf(written.data) - m_begin;
      resolved.Replace(begin, begin + written.length, "\"" + Escaped(value) + "\"");
    }
  }

  // A frame, object or embed would show another document in the page: it
  // goes, and one whose source is a web address leaves a link to it.
  void InspectFrame(const GumboElement& element, std::size_t start, std::size_t tagEnd) {
    const std::string name = TagNameAt(Field(), start - m_begin);
    if (!IsFrameElement(name)) return;
    const char* sourceName = name == "object" ? "data" : "src";
    const GumboAttribute* source = gumbo_get_attribute(&element.attributes, sourceName);
    if (tagEnd <= m_end) {
      const std::string link = source != nullptr ? WebAddress(source->value) : std::string();
      if (link.empty()) {
        CutAt(start, tagEnd);
      } else {
        const std::string written = Escaped(link);
        m_findings.Replace(start - m_begin, tagEnd - m_begin,
                           "<a href=\"" + written + "\">" + written + "</a>");
      }
    }
    // An iframe's content is text that the page never shows.
    if (element.tag == GUMBO_TAG_IFRAME) CutAt(tagEnd, ElementEnd(element, tagEnd));
  }

  void InspectComment(const GumboNode& node) {
    const std::size_t start = node.v.text.start_pos.offset;
    if (!InField(start)) return;
    const std::string_view text(node.v.text.original_text.data, node.v.text.original_text.length);
    const std::size_t end = start + text.size();
    if (end > m_end) CutTailAt(start);
    if (end <= m_end && html::CommentEnd(Field(), start - m_begin) == end - m_begin) {
      m_shape.comments.push_back({start - m_begin, end - m_begin, {}});
    }
    // CDATA sections are read only in SVG and MathML, elsewhere they are
    // comments that end at the first '>'.
    constexpr std::string_view cdataOpening = "<![CDATA[";
    constexpr std::string_view cdataClosing = "]]>";
    if (!m_shape.foreign || !text.starts_with(cdataOpening)) return;
    const bool closed =
        text.size() >= cdataOpening.size() + cdataClosing.size() && text.ends_with(cdataClosing);
    const bool agree = closed && text.substr(0, text.size() - cdataClosing.size()).find('>') ==
                                     std::string_view::npos;
    if (!agree) CutAt(start, end);
  }

  std::string m_buffer;
  std::size_t m_begin;
  std::size_t m_end;
  ParseTree m_tree;
  bool m_probeFound = false;
  bool m_probeInCell = false;
  std::optional<std::vector<std::size_t>> m_noscriptEnds;
  std::optional<std::vector<std::size_t>> m_forms;
  std::optional<std::vector<std::size_t>> m_tagOpenings;
  FieldShape m_shape;
  Findings m_findings;
};

// Tags the field itself must not close: those of the page around it.
bool IsPageElement(std::string_view name) {
  constexpr std::array<std::string_view, 14> names = {
      "a",     "body",  "caption", "col",   "colgroup", "head",  "html",
      "table", "tbody", "td",      "tfoot", "th",       "thead", "tr"};
  return html::IsOneOf(name, names);
}

bool IsFormattingElement(std::string_view name) {
  constexpr std::array<std::string_view, 14> names = {"a",      "b",      "big",  "code", "em",
                                                      "font",   "i",      "nobr", "s",    "small",
                                                      "strike", "strong", "tt",   "u"};
  return html::IsOneOf(name, names);
}

// Formatting elements left open are re-created by the parser wherever text
// or a tag follows after a block closed them, and each copy costs memory:
// an upper bound of the copies, counting every tag after every formatting
// element not yet closed.
bool ReopensTooManyFormattingElements(const html::TagScan& scan) {
  std::size_t open = 0;
  std::size_t copies = 0;
  for (const html::Tag& tag : scan.tags) {
    if (IsFormattingElement(tag.name)) {
      if (!tag.endTag) {
        ++open;
      } else if (open > 0) {
        --open;
      }
      continue;
    }
    copies += open;
    if (copies > MaxFormattingCopies) return true;
  }
  return false;
}

// The values as the browser has them, character references decoded: one
// parse of them all, each on an element of its own. Empty when the parse
// does not give them back one for one.
std::vector<std::string> DecodedValues(const std::vector<std::string>& quotedValues) {
  constexpr std::string_view opening = "<rezi-value v=";
  constexpr std::string_view closing = "></rezi-value>";
  std::string buffer = "<body>";
  for (const std::string& value : quotedValues) {
    buffer.append(opening).append(value).append(closing);
  }
  const ParseTree tree = Parse(buffer);
  std::vector<std::string> decoded;
  const GumboNode* body = nullptr;
  const GumboVector& top = tree->root->v.element.children;
  for (unsigned i = 0; i < top.length; ++i) {
    const auto* node = static_cast<const GumboNode*>(top.data[i]);
    if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_BODY) body = node;
  }
  if (body == nullptr) return {};
  const GumboVector& children = body->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* node = static_cast<const GumboNode*>(children.data[i]);
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    const GumboAttribute* value = gumbo_get_attribute(&node->v.element.attributes, "v");
    decoded.emplace_back(value != nullptr ? value->value : "");
  }
  if (decoded.size() != quotedValues.size()) return {};
  return decoded;
}

// One attribute of a scanned start tag, its value decoded.
void JudgeAttribute(std::string_view field, const html::Tag& tag, const html::Attribute& attribute,
                    std::string_view value, Findings& findings) {
  const std::string_view name =
      field.substr(attribute.nameBegin, attribute.nameEnd - attribute.nameBegin);
  if (tag.name == "meta" && html::LocalName(name) == "http-equiv" && IsRefresh(value)) {
    findings.Cut(tag.begin, tag.end);
  } else if (AttributeRunsScript(tag.name, name, value)) {
    findings.Cut(attribute.nameBegin, std::max(attribute.nameEnd, attribute.valueEnd));
  }
}

// Attributes that would lift an element out of its cell: into the top layer
// (popover and what opens one), out of an SVG picture's clip (overflow, and
// transform on the picture itself, which moves it like CSS), or MathML
// spacing that shifts content beyond its box.
bool AttributeLeavesCell(std::string_view tag, std::string_view name, std::string_view value) {
  constexpr std::array<std::string_view, 9> names = {
      "popover",     "popovertarget", "popovertargetaction",
      "interestfor", "commandfor",    "command",
      "anchor",      "overflow",      "voffset"};
  if (html::IsOneOf(name, names)) return true;
  if (tag == "svg" && name == "transform") return true;
  if (tag == "mpadded") {
    return name == "width" || name == "height" || name == "depth" || name == "lspace";
  }
  const bool negative = value.find('-') != std::string_view::npos;
  if (name == "lspace" || name == "rspace") return negative;
  return tag == "mspace" && negative && (name == "width" || name == "height" || name == "depth");
}

// What of an attribute would restyle the page or let the element leave its
// cell: the style declarations not allowed go, the rest stays.
void JudgeLayoutAttribute(std::string_view field, const html::Tag& tag,
                          const html::Attribute& attribute, std::string_view value,
                          Findings& findings) {
  const std::string_view written =
      field.substr(attribute.nameBegin, attribute.nameEnd - attribute.nameBegin);
  const std::string name = html::LocalName(written);
  const std::size_t end = std::max(attribute.nameEnd, attribute.valueEnd);
  if (AttributeLeavesCell(tag.name, name, value)) {
    findings.Cut(attribute.nameBegin, end);
    return;
  }
  if (name != "style" || common::AsciiLowercase(written) != "style") return;
  const std::optional<std::string> allowed = css::AllowedStyle(value, tag.name);
  if (!allowed) return;
  if (allowed->empty()) {
    findings.Cut(attribute.nameBegin, end);
    return;
  }
  const char quote = attribute.Quote(field) == '\'' ? '\'' : '"';
  findings.Replace(attribute.nameBegin, end,
                   std::string(written) + "=" + quote + Escaped(*allowed) + quote);
}

// Tags cut from a field, start and end tags alike, their content kept: what
// would restyle the page (style sheets, the page's own html, head and body,
// whose attributes a field's tag would add to the page's), a base (its
// address would become the page's and turn where links lead), forms and form
// controls (a form could send what a person types to anyone), frames,
// objects and embeds (another document in the page), and dialogs, which
// the browser lays over the page. A style element's text is cut with it,
// an iframe's too.
bool IsCutTag(std::string_view name) {
  constexpr std::array<std::string_view, 26> names = {
      "style",       "link",     "html",     "head",
      "body",        "form",     "input",    "button",
      "select",      "textarea", "option",   "optgroup",
      "datalist",    "output",   "keygen",   "selectedcontent",
      "iframe",      "frame",    "frameset", "object",
      "embed",       "applet",   "param",    "portal",
      "fencedframe", "dialog"};
  return html::IsOneOf(name, names) || name == "base";
}

// Whether offset lies inside one of the sorted spans, after its start.
bool Inside(const std::vector<Span>& spans, std::size_t offset) {
  auto after = std::upper_bound(spans.begin(), spans.end(), offset,
                                [](std::size_t at, const Span& span) { return at < span.begin; });
  if (after == spans.begin()) return false;
  --after;
  return offset > after->begin && offset < after->end;
}

// Whether the tag lies in an attribute value of a tag the parser read as an
// element's start tag: a value, kept as written. Where the field holds SVG
// or MathML, readings differ in more places, and nothing counts as a value.
bool InAttributeValue(const FieldShape& shape, const html::Tag& tag) {
  if (shape.foreign || !tag.closed) return false;
  const std::vector<Span>& tags = shape.startTags;
  auto after = std::upper_bound(tags.begin(), tags.end(), tag.begin,
                                [](std::size_t at, const Span& span) { return at < span.begin; });
  if (after == tags.begin()) return false;
  --after;
  return tag.begin > after->begin && tag.end <= after->end;
}

// Attributes whose values hold character references, judged once all of them
// are decoded together.
struct DeferredAttributes {
  struct Entry {
    const html::Tag* tag;
    const html::Attribute* attribute;
    bool layout;
  };
  std::vector<Entry> entries;
  std::vector<std::string> quotedValues;
};

// Per tag, where the elements the field opened before a place are closed,
// those an end tag already counted against left out.
using OpenEnds = std::vector<std::multiset<std::size_t>>;

// An end tag counts against an element of its name the field opened and the
// parser still holds open where the tag stands (not one an implicit close
// ended before it); one with none is cut.
void JudgeEndTag(const html::Tag& tag, bool foreign, OpenEnds& openEnds, Findings& findings) {
  const GumboTag known = gumbo_tagn_enum(tag.name.data(), tag.name.size());
  // </p> and </br> leave SVG and MathML, which the field opened.
  const bool leavesForeign = foreign && (known == GUMBO_TAG_P || known == GUMBO_TAG_BR);
  if (!IsPageElement(tag.name) && !leavesForeign) return;
  std::multiset<std::size_t>& ends = openEnds[known];
  const auto open = ends.lower_bound(tag.begin);
  if (known != GUMBO_TAG_BR && open != ends.end()) {
    ends.erase(open);
  } else {
    findings.Cut(tag.begin, tag.end);
  }
}

// Judges the attributes of a start tag, or defers those whose values hold
// character references.
void JudgeStartTagAttributes(std::string_view field, const html::Tag& tag, bool inValue,
                             DeferredAttributes& deferred, Findings& findings) {
  for (const html::Attribute& attribute : tag.attributes) {
    const std::string_view name =
        field.substr(attribute.nameBegin, attribute.nameEnd - attribute.nameBegin);
    const std::string_view raw = attribute.RawValue(field);
    const bool layout = !inValue;
    if ((ValueMatters(name) || (layout && html::LocalName(name) == "style")) &&
        raw.find('&') != std::string_view::npos) {
      deferred.entries.push_back({&tag, &attribute, layout});
      const char quote = attribute.Quote(field);
      deferred.quotedValues.push_back(quote == '\0' ? std::string(raw)
                                                    : quote + std::string(raw) + quote);
    } else {
      JudgeAttribute(field, tag, attribute, raw, findings);
      if (layout) JudgeLayoutAttribute(field, tag, attribute, raw, findings);
    }
  }
}

// Judges the deferred attributes by their decoded values; where the values
// cannot be decoded, each attribute is cut.
void JudgeDeferredAttributes(std::string_view field, const DeferredAttributes& deferred,
                             Findings& findings) {
  if (deferred.entries.empty()) return;
  const std::vector<std::string> decoded = DecodedValues(deferred.quotedValues);
  for (std::size_t i = 0; i < deferred.entries.size(); ++i) {
    const DeferredAttributes::Entry& entry = deferred.entries[i];
    if (decoded.empty()) {
      findings.Cut(entry.attribute->nameBegin, entry.attribute->valueEnd);
    } else {
      JudgeAttribute(field, *entry.tag, *entry.attribute, decoded[i], findings);
      if (entry.layout)
        JudgeLayoutAttribute(field, *entry.tag, *entry.attribute, decoded[i], findings);
    }
  }
}

// Judges every tag the scan found, wherever it stands, by the rules of the
// tree: a browser may keep as an element a tag that this parser drops or
// reads as text, so each one counts. A start tag is judged with its real
// name; an element outside HTML differs only where an image is loaded, and
// img is always HTML. What only restyles or moves is not judged inside an
// attribute value, which stays as written.
void JudgeScannedTags(std::string_view field, const html::TagScan& scan, const FieldShape& shape,
                      Findings& findings) {
  const std::vector<OpenedElement>& opened = shape.opened;
  DeferredAttributes deferred;
  OpenEnds openEnds(GUMBO_TAG_LAST + 1);
  std::size_t openedSoFar = 0;
  for (const html::Tag& tag : scan.tags) {
    // A tag the text leaves open would take in what follows the field,
    // unless it lies in a comment that ends where HTML ends it.
    if (!tag.closed && !Inside(shape.comments, tag.begin)) findings.CutTail(tag.begin);
    for (; openedSoFar < opened.size() && opened[openedSoFar].offset < tag.begin; ++openedSoFar) {
      openEnds[opened[openedSoFar].tag].insert(opened[openedSoFar].end);
    }
    if (std::binary_search(shape.closesPage.begin(), shape.closesPage.end(), tag.begin)) {
      findings.Cut(tag.begin, tag.end);
      continue;
    }
    const bool inValue = InAttributeValue(shape, tag);
    if (!inValue && IsCutTag(tag.name)) {
      findings.Cut(tag.begin, tag.end);
      if (tag.endTag) continue;
    }
    if (tag.endTag) {
      if (!inValue) JudgeEndTag(tag, shape.foreign, openEnds, findings);
      continue;
    }
    if (tag.name == "script" || tag.name == "plaintext") {
      findings.Cut(tag.begin, tag.end);
      continue;
    }
    JudgeStartTagAttributes(field, tag, inValue, deferred, findings);
  }
  JudgeDeferredAttributes(field, deferred, findings);
}

// The field with the findings cut, their replacements written where they
// begin (the first of overlapping spans wins, a replacement before a cut),
// and each table it leaves open closed.
std::string WithoutFindings(std::string_view field, Findings findings) {
  std::size_t limit = findings.tail.value_or(field.size());
  std::stable_sort(findings.active.begin(), findings.active.end(),
                   [](const Span& a, const Span& b) {
                     if (a.begin != b.begin) return a.begin < b.begin;
                     return !a.replacement.empty() && b.replacement.empty();
                   });
  std::string kept;
  std::size_t at = 0;
  for (const Span& span : findings.active) {
    if (span.begin >= limit) break;
    if (span.begin >= at) {
      kept.append(field.substr(at, span.begin - at));
      kept.append(span.replacement);
    }
    at = std::max(at, span.end);
  }
  if (at < limit) kept.append(field.substr(at, limit - at));
  for (std::size_t table : findings.openTables) {
    if (table < limit) kept.append("</table>");
  }
  return kept;
}

std::string WithEscapeReferences(std::string_view text) {
  std::string written;
  html::AppendEscaped(written, text, html::Escape::EscapeCharacter);
  return written;
}

// The href value as the browser has it, character references decoded.
std::string DecodedLink(std::string_view quotedLink) {
  const std::string buffer = "<a href='" + std::string(quotedLink) + "'>";
  const ParseTree tree = Parse(buffer);
  std::vector<const GumboNode*> pending{tree->root};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    if (node->v.element.tag == GUMBO_TAG_A) {
      const GumboAttribute* href = gumbo_get_attribute(&node->v.element.attributes, "href");
      return href != nullptr ? href->value : "";
    }
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
      pending.push_back(static_cast<const GumboNode*>(children.data[i]));
    }
  }
  return std::string(quotedLink);
}

// An element without content, as the parser builds it: image is read as img.
bool IsVoidElement(std::string_view name) { return html::IsVoidElement(name) || name == "image"; }

// Elements a start tag of the same kind closes, and those a block closes.
bool ClosedBySibling(std::string_view name) {
  constexpr std::array<std::string_view, 14> names = {"p",        "li",    "dt", "dd", "option",
                                                      "optgroup", "tr",    "td", "th", "tbody",
                                                      "thead",    "tfoot", "rt", "rp"};
  return html::IsOneOf(name, names);
}

bool ClosesParagraph(std::string_view name) {
  constexpr std::array<std::string_view, 30> names = {
      "address", "article", "aside",    "blockquote", "center", "details", "dialog",  "dir",
      "div",     "dl",      "fieldset", "figcaption", "figure", "footer",  "header",  "hgroup",
      "main",    "menu",    "nav",      "ol",         "p",      "section", "summary", "ul",
      "h1",      "h2",      "h3",       "pre",        "table",  "hr"};
  return html::IsOneOf(name, names) || name == "h4" || name == "h5" || name == "h6";
}

// An estimate of the parser's work on the open elements: each tag counted
// with the depth of the elements open around it, end tags closing up to the
// nearest element of their name, and the elements that HTML closes by
// themselves closed where it does.
std::size_t StackWork(std::string_view field, const html::TagScan& scan) {
  std::vector<std::string_view> stack;
  std::unordered_map<std::string_view, std::size_t> counts;
  const auto count = [&](std::string_view name) -> std::size_t& { return counts[name]; };
  const auto popTo = [&](std::string_view name) {
    if (count(name) == 0) return;
    while (!stack.empty()) {
      const std::string_view top = stack.back();
      stack.pop_back();
      --count(top);
      if (top == name) break;
    }
  };
  std::size_t work = 0;
  for (const html::Tag& tag : scan.tags) {
    const std::string_view name = tag.name;
    if (tag.endTag) {
      popTo(name);
    } else {
      if (ClosesParagraph(name)) popTo("p");
      if (ClosedBySibling(name)) popTo(name);
      const bool selfClosing = tag.closed && tag.end >= 2 && field[tag.end - 2] == '/';
      if (!IsVoidElement(name) && !selfClosing) {
        stack.push_back(name);
        ++count(name);
      }
    }
    work += stack.size();
    if (work > MaxStackWork) break;
  }
  return work;
}

// A start tag the field leaves open that holds only words, no value: "<" as
// prose writes it ("if a<b then"), which would take in what follows the
// field. Its '<' becomes text, and so does that of every tag after it, all
// inside it; gives whether there was one, as findings.
bool ProseTagToText(std::string_view field, const html::TagScan& scan, Findings& findings) {
  const auto open = std::find_if(scan.tags.begin(), scan.tags.end(),
                                 [](const html::Tag& tag) { return !tag.closed; });
  if (open == scan.tags.end() || open->endTag || !findings.tail || *findings.tail < open->begin)
    return false;
  const std::string_view rest = field.substr(open->begin);
  if (rest.find_first_of("=\"'") != std::string_view::npos) return false;
  findings.tail.reset();
  for (auto tag = open; tag != scan.tags.end(); ++tag) {
    findings.Replace(tag->begin, tag->begin + 1, "&lt;");
  }
  return true;
}

std::string SanitizeInProcess(std::string_view html, std::string_view base) {
  std::string field = WithEscapeReferences(WithoutStackedMarks(html, MarkReading::Markup));
  for (int round = 0;; ++round) {
    const html::TagScan scan =
        html::ScanTags(field, ScanBudget + ScanStepsPerByte * field.size(), MaxAttributesPerTag);
    if (scan.exceeded || ReopensTooManyFormattingElements(scan) ||
        StackWork(field, scan) > MaxStackWork) {
      return TextAsMarkup(html);
    }
    FieldParse parse(field);
    Findings findings = parse.Inspect();
    JudgeScannedTags(field, scan, parse.Shape(), findings);
    ProseTagToText(field, scan, findings);
    // Whatever the judges above missed, a field whose end the parser does
    // not place in the page's cell would carry what follows out of it.
    // A cut can join a stack of marks anew, as it can join a tag.
    if (findings.empty()) {
      const bool kept = parse.ProbeInCell() && !HasStackedMarks(field, MarkReading::Markup);
      if (!kept) return TextAsMarkup(html);
      if (!ResolvesAgainst(base)) return field;
      return WithoutFindings(field, parse.ResolvedAddresses(base));
    }
    if (round >= ExactRounds) findings = Findings{{}, findings.First(field.size()), {}};
    field = WithoutFindings(field, std::move(findings));
  }
}

// Bounds of judging fields: markup whose parse outlasts them is shown as
// text. They grow with the fields, as the parser's time and memory do for
// markup of a modest depth (about 0.3 s and 60 bytes a byte, for a table of
// 16 MiB), so that no field the reader takes is too long to be sanitized;
// fields judged in one job have the sum of their own bounds.
common::JobLimits FieldLimits(std::span<const Field> fields) {
  constexpr std::size_t MiB = std::size_t{1} << 20;
  common::JobLimits limits;
  limits.deadline = std::chrono::milliseconds(0);
  std::size_t bytes = 0;
  for (const Field& field : fields) {
    limits.deadline += std::chrono::milliseconds(2000 + 600 * (field.text.size() / MiB));
    bytes += field.text.size();
  }
  limits.addressSpaceBytes = 256 * MiB + 96 * bytes;
  return limits;
}

// A link for a single-quoted href, before its scheme is judged.
std::string QuotedLink(std::string_view link) {
  std::string quoted;
  html::AppendEscaped(quoted, link, html::Escape::SingleQuote | html::Escape::EscapeCharacter);
  return quoted;
}

// Whether the field's text needs the parser: without a '<' markup has no tag
// to open, close or leave open; a quoted link without a character reference
// or a byte past ASCII is as the browser reads it (the parser changes only
// NUL and line ends there, which the scheme's judge drops anyway).
bool NeedsParse(const Field& field) {
  if (field.kind == FieldKind::Markup) return field.text.find('<') != std::string_view::npos;
  return std::any_of(field.text.begin(), field.text.end(),
                     [](char c) { return c == '&' || static_cast<unsigned char>(c) >= 0x80; });
}

// Markup without a tag, its stacks of marks cut; shown as text where the cut
// joins a character reference into another mark.
std::string MarkupWithoutTags(std::string_view text) {
  const std::string kept = WithoutStackedMarks(text, MarkReading::Markup);
  return HasStackedMarks(kept, MarkReading::Markup) ? TextAsMarkup(text)
                                                    : WithEscapeReferences(kept);
}

std::string SanitizedInProcess(const Field& field, bool parse) {
  if (field.kind == FieldKind::Markup)
    return parse ? SanitizeInProcess(field.text, field.base) : MarkupWithoutTags(field.text);
  const std::string decoded = parse ? DecodedLink(field.text) : std::string(field.text);
  return UrlRunsScript(decoded, false) ? std::string() : std::string(field.text);
}

// What a field shows when its job did not finish.
std::string Unjudged(const Field& field) {
  return field.kind == FieldKind::Markup ? TextAsMarkup(field.text) : std::string();
}

// The job's records: a field is its kind, then the size and text of itself
// and of its base; a result is its size and its text.
void AppendRecord(std::string& out, std::string_view text) {
  common::AppendLittleEndian(out, text.size());
  out.append(text);
}

// The next record of bytes at `at`, or nothing where none is whole.
std::optional<std::string_view> NextRecord(std::string_view bytes, std::size_t& at) {
  if (bytes.size() - at < 8) return std::nullopt;
  const std::uint64_t size = common::ReadLittleEndian(bytes.data() + at);
  if (size > bytes.size() - at - 8) return std::nullopt;
  const std::string_view text = bytes.substr(at + 8, size);
  at += 8 + size;
  return text;
}

// Judges the fields in one job of the helper (hostile markup can make the
// parser fault, loop or grow without end, and that must end the child, not
// the program), each result written as soon as it is done; a field the job
// did not finish is shown unjudged and those after it get a job of their own.
std::vector<std::string> SanitizedInJob(std::span<const Field> fields) {
  std::vector<std::string> results;
  while (results.size() < fields.size()) {
    const std::span<const Field> rest = fields.subspan(results.size());
    std::string request;
    for (const Field& field : rest) {
      request += static_cast<char>(field.kind);
      AppendRecord(request, field.text);
      AppendRecord(request, field.base);
    }
    common::JobOutput output;
    const common::JobOutcome outcome =
        common::RunJob(&SanitizeFieldsJob, request, FieldLimits(rest), output);
    std::size_t at = 0;
    while (results.size() < fields.size()) {
      const std::optional<std::string_view> result = NextRecord(output.bytes, at);
      if (!result) break;
      results.emplace_back(*result);
    }
    if (outcome.end == common::JobEnd::Done && results.size() == fields.size()) break;
    if (results.size() < fields.size()) results.push_back(Unjudged(fields[results.size()]));
  }
  return results;
}

}  // namespace

std::string TextAsMarkup(std::string_view text) {
  std::string markup;
  html::AppendEscaped(markup, WithoutStackedMarks(text, MarkReading::Text),
                      html::Escape::Markup | html::Escape::EscapeCharacter);
  return markup;
}

std::string WebAddressOrEmpty(std::string_view address) { return WebAddress(address); }

void SanitizeFieldsJob(std::string_view request, const common::JobSink& output) {
  for (std::size_t at = 0; at < request.size();) {
    const auto kind = static_cast<FieldKind>(request[at++]);
    const std::optional<std::string_view> text = NextRecord(request, at);
    const std::optional<std::string_view> base = text ? NextRecord(request, at) : std::nullopt;
    if (!base) throw std::invalid_argument("a field's record is cut short");
    std::string result;
    AppendRecord(result, SanitizedInProcess({kind, *text, *base}, true));
    output(result);
  }
}

std::vector<std::string> SanitizeFields(std::span<const Field> fields) {
  std::vector<std::string> results(fields.size());
  std::vector<Field> parsed;
  std::vector<std::size_t> places;
  std::vector<std::string> quotedLinks;
  quotedLinks.reserve(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    Field field = fields[i];
    if (field.kind == FieldKind::Link)
      field.text = quotedLinks.emplace_back(QuotedLink(field.text));
    if (NeedsParse(field)) {
      parsed.push_back(field);
      places.push_back(i);
    } else {
      results[i] = SanitizedInProcess(field, false);
    }
  }
  if (parsed.empty()) return results;
  std::vector<std::string> judged = SanitizedInJob(parsed);
  for (std::size_t i = 0; i < places.size(); ++i) results[places[i]] = std::move(judged[i]);
  return results;
}

std::string SanitizeMarkup(std::string_view html, std::string_view base) {
  const Field field{FieldKind::Markup, html, base};
  return std::move(SanitizeFields({&field, 1}).front());
}

std::string SanitizeLink(std::string_view link) {
  const Field field{FieldKind::Link, link};
  return std::move(SanitizeFields({&field, 1}).front());
}

}  // namespace pages

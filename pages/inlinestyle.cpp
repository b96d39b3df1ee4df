// SPDX-License-Identifier: MIT
#include "pages/inlinestyle.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace pages::css {
namespace {

// ---------------------------------------------------------------------------
// Tokens, as CSS Syntax reads them: comments dropped, escapes decoded.

enum class Kind {
  Ident,
  Function,
  AtKeyword,
  Hash,
  String,
  BadString,
  Url,
  BadUrl,
  Delim,
  Number,
  Percentage,
  Dimension,
  Whitespace,
  Cdo,
  Cdc,
  Colon,
  Semicolon,
  Comma,
  OpenSquare,
  CloseSquare,
  OpenParen,
  CloseParen,
  OpenCurly,
  CloseCurly,
};

struct Token {
  Kind kind;
  // The decoded name, string, URL or unit; the character of a delimiter.
  std::string text;
  // A number as written, its sign included.
  std::string number;
};

// The token a character of punctuation makes by itself.
std::optional<Kind> PunctuationKind(char c) {
  switch (c) {
    case '(':
      return Kind::OpenParen;
    case ')':
      return Kind::CloseParen;
    case '[':
      return Kind::OpenSquare;
    case ']':
      return Kind::CloseSquare;
    case '{':
      return Kind::OpenCurly;
    case '}':
      return Kind::CloseCurly;
    case ',':
      return Kind::Comma;
    case ':':
      return Kind::Colon;
    case ';':
      return Kind::Semicolon;
    default:
      return std::nullopt;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNonAscii(char c) { return static_cast<unsigned char>(c) >= 0x80; }
bool IsNameStart(char c) { return IsLetter(c) || c == '_' || IsNonAscii(c); }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c) || c == '-'; }
bool IsCssWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsNonPrintable(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x08 || byte == 0x0b || (byte >= 0x0e && byte <= 0x1f) || byte == 0x7f;
}

constexpr std::string_view Replacement = "\xef\xbf\xbd";

// CSS's input preprocessing: CR LF, CR and FF become LF, NUL becomes U+FFFD.
std::string Preprocessed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\r') {
      out += '\n';
      if (at + 1 < text.size() && text[at + 1] == '\n') ++at;
    } else if (c == '\f') {
      out += '\n';
    } else if (c == '\0') {
      out += Replacement;
    } else {
      out += c;
    }
  }
  return out;
}

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : m_in(text) {}

  std::vector<Token> All() {
    std::vector<Token> tokens;
    while (m_at < m_in.size()) {
      if (Peek(0) == '/' && Peek(1) == '*') {
        const auto close = m_in.find("*/", m_at + 2);
        m_at = close == std::string_view::npos ? m_in.size() : close + 2;
        continue;
      }
      tokens.push_back(Next());
    }
    return tokens;
  }

 private:
  char Peek(std::size_t ahead) const {
    return m_at + ahead < m_in.size() ? m_in[m_at + ahead] : '\0';
  }
  bool HasAhead(std::size_t ahead) const { return m_at + ahead < m_in.size(); }

  bool ValidEscape(std::size_t ahead) const {
    return HasAhead(ahead) && Peek(ahead) == '\\' &&
           (!HasAhead(ahead + 1) || Peek(ahead + 1) != '\n');
  }
  bool StartsIdent(std::size_t ahead) const {
    if (!HasAhead(ahead)) return false;
    const char c = Peek(ahead);
    if (c == '-') {
      return (HasAhead(ahead + 1) && (IsNameStart(Peek(ahead + 1)) || Peek(ahead + 1) == '-')) ||
             ValidEscape(ahead + 1);
    }
    if (IsNameStart(c)) return true;
    return ValidEscape(ahead);
  }
  bool StartsNumber(std::size_t ahead) const {
    const char c = Peek(ahead);
    if (c == '+' || c == '-') {
      ++ahead;
      if (IsDigit(Peek(ahead)) && HasAhead(ahead)) return true;
      return Peek(ahead) == '.' && IsDigit(Peek(ahead + 1)) && HasAhead(ahead + 1);
    }
    if (c == '.') return IsDigit(Peek(ahead + 1)) && HasAhead(ahead + 1);
    return IsDigit(c) && HasAhead(ahead);
  }

  // After the backslash of a valid escape.
  void ConsumeEscape(std::string& out) {
    if (m_at >= m_in.size()) {
      out += Replacement;
      return;
    }
    if (!IsHexDigit(Peek(0))) {
      out += m_in[m_at++];
      return;
    }
    std::uint32_t code = 0;
    for (int digits = 0; digits < 6 && m_at < m_in.size() && IsHexDigit(Peek(0)); ++digits) {
      const char c = m_in[m_at++];
      code = code * 16 + static_cast<std::uint32_t>(
                             IsDigit(c) ? c - '0' : common::AsciiLowercase(c) - 'a' + 10);
    }
    if (m_at < m_in.size() && IsCssWhitespace(Peek(0))) ++m_at;
    if (code == 0 || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) {
      out += Replacement;
    } else {
      common::AppendUtf8(out, static_cast<char32_t>(code));
    }
  }

  std::string ConsumeName() {
    std::string name;
    while (m_at < m_in.size()) {
      if (IsNameChar(Peek(0))) {
        name += m_in[m_at++];
      } else if (ValidEscape(0)) {
        ++m_at;
        ConsumeEscape(name);
      } else {
        break;
      }
    }
    return name;
  }

  Token ConsumeNumeric() {
    Token token{Kind::Number, {}, {}};
    if (Peek(0) == '+' || Peek(0) == '-') token.number += m_in[m_at++];
    while (m_at < m_in.size() && IsDigit(Peek(0))) token.number += m_in[m_at++];
    if (Peek(0) == '.' && IsDigit(Peek(1)) && HasAhead(1)) {
      token.number += m_in[m_at++];
      while (m_at < m_in.size() && IsDigit(Peek(0))) token.number += m_in[m_at++];
    }
    if ((Peek(0) == 'e' || Peek(0) == 'E') && HasAhead(1)) {
      const bool sign = (Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2)) && HasAhead(2);
      if (sign || IsDigit(Peek(1))) {
        token.number += m_in.substr(m_at, sign ? 3 : 2);
        m_at += sign ? 3 : 2;
        while (m_at < m_in.size() && IsDigit(Peek(0))) token.number += m_in[m_at++];
      }
    }
    if (StartsIdent(0)) {
      token.kind = Kind::Dimension;
      token.text = ConsumeName();
    } else if (Peek(0) == '%' && HasAhead(0)) {
      ++m_at;
      token.kind = Kind::Percentage;
    }
    return token;
  }

  Token ConsumeString(char quote) {
    Token token{Kind::String, {}, {}};
    while (m_at < m_in.size()) {
      const char c = m_in[m_at];
      if (c == quote) {
        ++m_at;
        return token;
      }
      if (c == '\n') {
        token.kind = Kind::BadString;
        return token;
      }
      ++m_at;
      if (c != '\\') {
        token.text += c;
      } else if (m_at >= m_in.size()) {
        break;
      } else if (Peek(0) == '\n') {
        ++m_at;
      } else {
        ConsumeEscape(token.text);
      }
    }
    return token;
  }

  void SkipWhitespace() {
    while (m_at < m_in.size() && IsCssWhitespace(Peek(0))) ++m_at;
  }

  Token ConsumeBadUrlRemnants() {
    while (m_at < m_in.size()) {
      if (Peek(0) == ')') {
        ++m_at;
        break;
      }
      if (ValidEscape(0)) {
        ++m_at;
        std::string ignored;
        ConsumeEscape(ignored);
      } else {
        ++m_at;
      }
    }
    return {Kind::BadUrl, {}, {}};
  }

  Token ConsumeUrl() {
    Token token{Kind::Url, {}, {}};
    SkipWhitespace();
    while (m_at < m_in.size()) {
      const char c = Peek(0);
      if (c == ')') {
        ++m_at;
        return token;
      }
      if (IsCssWhitespace(c)) {
        SkipWhitespace();
        if (m_at >= m_in.size() || Peek(0) == ')') {
          if (m_at < m_in.size()) ++m_at;
          return token;
        }
        return ConsumeBadUrlRemnants();
      }
      if (c == '"' || c == '\'' || c == '(' || IsNonPrintable(c)) return ConsumeBadUrlRemnants();
      if (c == '\\') {
        if (!ValidEscape(0)) return ConsumeBadUrlRemnants();
        ++m_at;
        ConsumeEscape(token.text);
        continue;
      }
      token.text += c;
      ++m_at;
    }
    return token;
  }

  Token ConsumeIdentLike() {
    std::string name = ConsumeName();
    if (common::AsciiLowercase(name) == "url" && Peek(0) == '(' && HasAhead(0)) {
      ++m_at;
      std::size_t ahead = 0;
      while (IsCssWhitespace(Peek(ahead)) && HasAhead(ahead)) ++ahead;
      if (HasAhead(ahead) && (Peek(ahead) == '"' || Peek(ahead) == '\'')) {
        m_at += ahead;
        return {Kind::Function, "url", {}};
      }
      return ConsumeUrl();
    }
    if (Peek(0) == '(' && HasAhead(0)) {
      ++m_at;
      return {Kind::Function, std::move(name), {}};
    }
    return {Kind::Ident, std::move(name), {}};
  }

  Token Next() {
    const char c = m_in[m_at];
    if (IsCssWhitespace(c)) {
      SkipWhitespace();
      return {Kind::Whitespace, {}, {}};
    }
    if (const std::optional<Kind> punctuation = PunctuationKind(c)) {
      ++m_at;
      return {*punctuation, {}, {}};
    }
    switch (c) {
      case '"':
      case '\'':
        ++m_at;
        return ConsumeString(c);
      case '#':
        if (HasAhead(1) && (IsNameChar(Peek(1)) || ValidEscape(1))) {
          ++m_at;
          return {Kind::Hash, ConsumeName(), {}};
        }
        break;
      case '+':
      case '.':
        if (StartsNumber(0)) return ConsumeNumeric();
        break;
      case '-':
        if (StartsNumber(0)) return ConsumeNumeric();
        if (Peek(1) == '-' && Peek(2) == '>' && HasAhead(2)) {
          m_at += 3;
          return {Kind::Cdc, {}, {}};
        }
        if (StartsIdent(0)) return ConsumeIdentLike();
        break;
      case '<':
        if (m_in.substr(m_at, 4) == "<!--") {
          m_at += 4;
          return {Kind::Cdo, {}, {}};
        }
        break;
      case '@':
        if (StartsIdent(1)) {
          ++m_at;
          return {Kind::AtKeyword, ConsumeName(), {}};
        }
        break;
      case '\\':
        if (ValidEscape(0)) return ConsumeIdentLike();
        break;
      default:
        if (IsDigit(c)) return ConsumeNumeric();
        if (IsNameStart(c)) return ConsumeIdentLike();
        break;
    }
    ++m_at;
    return {Kind::Delim, std::string(1, c), {}};
  }

  std::string_view m_in;
  std::size_t m_at = 0;
};

// ---------------------------------------------------------------------------
// What a declaration may hold.
//
// The threat: a field's markup sits in one cell of the page, beside the
// title link and the date. CSS that draws anything outside the element's own
// box, or takes the element out of the flow, could lay a look-alike link
// over the title, cover the other cells, or catch every click in the pane;
// in a browser opening the file it could do the same. So none of these is
// on the list: position and its offsets (top, left, inset...), z-index,
// transform, translate, rotate, scale, margins below zero, box-shadow,
// text-shadow, outline (it paints outside the box), filter, clip-path,
// mask, opacity on HTML, display and visibility, overflow, cursor images,
// content, custom properties (--x) and var(), any function but colours and
// url(), and every property not named here. Sizes that shrink a box below
// its content (width, height, max-*) would let the content overflow into the
// next cell, so they are kept only on pictures, which scale (an SVG picture
// clips what it holds). A line height below the font's would let glyphs
// overflow upwards; only unitless numbers of 1 or more keep it, as they
// scale with each element's own type. Numbers stop at 10000.
// Padding and borders of a box grow the box itself, but on inline elements
// they are painted and take clicks beyond the line, over the cells around:
// there only a few pixels. Floats stay inside their cell, which contains
// them as its own formatting context. url() loads only http(s) pictures as
// backgrounds.

enum Allow : unsigned {
  Idents = 1u << 0,
  Lengths = 1u << 1,  // numbers, percentages and lengths, none below zero
  Colours = 1u << 2,  // #hex and rgb(), rgba(), hsl(), hsla()
  Strings = 1u << 3,
  Commas = 1u << 4,
  Slash = 1u << 5,
  Url = 1u << 6,
  LineHeightAfterSlash = 1u << 7,  // font: the line height after the '/'
  LineHeight = 1u << 8,
  PicturesOnly = 1u << 9,
  BoxEdge = 1u << 10,  // padding and border widths: few pixels on inline elements
};

struct Property {
  std::string_view name;
  unsigned allow;
};

constexpr unsigned BorderLike = Idents | Lengths | Colours | BoxEdge;

constexpr std::array<Property, 70> Properties = {{
    {"color", Idents | Colours},
    {"background-color", Idents | Colours},
    {"background", Idents | Colours},
    {"background-image", Idents | Url},
    {"background-repeat", Idents},
    {"font", Idents | Lengths | Strings | Commas | Slash | LineHeightAfterSlash},
    {"font-family", Idents | Strings | Commas},
    {"font-size", Idents | Lengths},
    {"font-style", Idents},
    {"font-weight", Idents | Lengths},
    {"font-variant", Idents},
    {"font-stretch", Idents | Lengths},
    {"line-height", LineHeight},
    {"text-align", Idents},
    {"text-decoration", Idents | Colours},
    {"text-decoration-line", Idents},
    {"text-decoration-style", Idents},
    {"text-decoration-color", Idents | Colours},
    {"text-transform", Idents},
    {"letter-spacing", Idents | Lengths},
    {"word-spacing", Idents | Lengths},
    {"white-space", Idents},
    {"word-break", Idents},
    {"word-wrap", Idents},
    {"overflow-wrap", Idents},
    {"vertical-align", Idents},
    // A string marker is drawn outside the list item, as long as it is written.
    {"list-style-type", Idents},
    {"float", Idents},
    {"clear", Idents},
    {"margin", Idents | Lengths},
    {"margin-top", Idents | Lengths},
    {"margin-right", Idents | Lengths},
    {"margin-bottom", Idents | Lengths},
    {"margin-left", Idents | Lengths},
    {"padding", Lengths | BoxEdge},
    {"padding-top", Lengths | BoxEdge},
    {"padding-right", Lengths | BoxEdge},
    {"padding-bottom", Lengths | BoxEdge},
    {"padding-left", Lengths | BoxEdge},
    {"border", BorderLike},
    {"border-top", BorderLike},
    {"border-right", BorderLike},
    {"border-bottom", BorderLike},
    {"border-left", BorderLike},
    {"border-width", Idents | Lengths | BoxEdge},
    {"border-top-width", Idents | Lengths | BoxEdge},
    {"border-right-width", Idents | Lengths | BoxEdge},
    {"border-bottom-width", Idents | Lengths | BoxEdge},
    {"border-left-width", Idents | Lengths | BoxEdge},
    {"border-style", Idents},
    {"border-color", Idents | Colours},
    {"border-top-color", Idents | Colours},
    {"border-right-color", Idents | Colours},
    {"border-bottom-color", Idents | Colours},
    {"border-left-color", Idents | Colours},
    {"border-radius", Lengths | Slash},
    {"border-collapse", Idents},
    {"border-spacing", Lengths},
    {"min-width", Idents | Lengths},
    {"min-height", Idents | Lengths},
    {"width", Idents | Lengths | PicturesOnly},
    {"height", Idents | Lengths | PicturesOnly},
    {"max-width", Idents | Lengths | PicturesOnly},
    {"max-height", Idents | Lengths | PicturesOnly},
    // SVG paint, inside the picture's own viewport.
    {"fill", Idents | Colours},
    {"stroke", Idents | Colours},
    {"stroke-width", Lengths},
    {"fill-opacity", Lengths},
    {"stroke-opacity", Lengths},
    {"stop-color", Idents | Colours},
}};

// Elements that lay out as boxes of their own (or pictures, which scale):
// their padding and borders grow the box around their content.
bool IsBoxElement(std::string_view tag) {
  constexpr std::array<std::string_view, 44> names = {
      "address", "article", "aside", "blockquote", "caption",    "center", "dd",      "details",
      "div",     "dl",      "dt",    "fieldset",   "figcaption", "figure", "footer",  "h1",
      "h2",      "h3",      "h4",    "h5",         "h6",         "header", "hr",      "img",
      "legend",  "li",      "main",  "nav",        "ol",         "p",      "picture", "pre",
      "section", "summary", "table", "tbody",      "td",         "tfoot",  "th",      "thead",
      "tr",      "ul",      "video", "menu"};
  return std::find(names.begin(), names.end(), tag) != names.end();
}

constexpr double MaxNumber = 10000;

bool NumberAllowed(const Token& token, double& value) {
  if (token.number.empty() || token.number.front() == '-') return false;
  value = std::strtod(token.number.c_str(), nullptr);
  return value >= 0 && value <= MaxNumber;
}

bool LengthUnitAllowed(std::string_view unit) {
  constexpr std::array<std::string_view, 11> units = {"px", "em", "rem", "ex", "ch", "pt",
                                                      "pc", "cm", "mm",  "in", "q"};
  return std::find(units.begin(), units.end(), common::AsciiLowercase(unit)) != units.end();
}

// An identifier that, written plainly, reads back as the same identifier.
bool PlainIdent(std::string_view name) {
  if (name.empty() || !std::all_of(name.begin(), name.end(), IsNameChar)) return false;
  if (name.front() == '-') return name.size() > 1 && IsNameStart(name[1]);
  return IsNameStart(name.front());
}

bool PlainString(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    return c == '"' || c == '\'' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
}

// An absolute http(s) address made only of characters that need no quoting.
bool PictureUrl(std::string_view url) {
  const std::string lower = common::AsciiLowercase(url);
  if (!lower.starts_with("http://") && !lower.starts_with("https://")) return false;
  return std::all_of(url.begin(), url.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7f && c != '"' && c != '\'' && c != '(' && c != ')' &&
           c != '\\' && c != '<' && c != '>';
  });
}

// Judges a declaration's value and writes it plainly; false where any of
// it is not allowed.
class ValueJudge {
 public:
  ValueJudge(const std::vector<Token>& tokens, unsigned allow, std::string_view tag)
      : m_tokens(tokens), m_allow(allow), m_boxElement(IsBoxElement(tag)) {}

  bool Judge(std::string& out) {
    if ((m_allow & PicturesOnly) && !m_pictureTag) return false;
    bool afterSlash = false;
    for (m_at = 0; m_at < m_tokens.size(); ++m_at) {
      const Token& token = m_tokens[m_at];
      switch (token.kind) {
        case Kind::Whitespace:
          m_pendingSpace = true;
          continue;
        case Kind::Comma:
          if (!(m_allow & Commas)) return false;
          out += ',';
          m_pendingSpace = false;
          continue;
        case Kind::Delim:
          if (token.text != "/" || !(m_allow & Slash)) return false;
          out += '/';
          m_pendingSpace = false;
          afterSlash = (m_allow & LineHeightAfterSlash) != 0;
          continue;
        default:
          break;
      }
      if (m_pendingSpace && !out.empty() && out.back() != ',' && out.back() != '/') out += ' ';
      m_pendingSpace = false;
      if (afterSlash) {
        afterSlash = false;
        if (!LineHeightValue(token, out)) return false;
        continue;
      }
      if (!Component(token, out)) return false;
    }
    return !out.empty();
  }

  void SetPictureTag(bool picture) { m_pictureTag = picture; }

 private:
  bool LineHeightValue(const Token& token, std::string& out) {
    double value = 0;
    if (token.kind == Kind::Ident && common::AsciiLowercase(token.text) == "normal") {
      out += "normal";
      return true;
    }
    if (token.kind != Kind::Number || !NumberAllowed(token, value) || value < 1) return false;
    out += token.number;
    return true;
  }

  bool Component(const Token& token, std::string& out) {
    double value = 0;
    if (m_allow & LineHeight) return LineHeightValue(token, out);
    switch (token.kind) {
      case Kind::Ident:
        if (!(m_allow & Idents) || !PlainIdent(token.text) || token.text.starts_with("--"))
          return false;
        out += token.text;
        return true;
      case Kind::Number:
      case Kind::Percentage:
      case Kind::Dimension:
        if (!(m_allow & Lengths) || !NumberAllowed(token, value)) return false;
        if (token.kind == Kind::Dimension && !LengthUnitAllowed(token.text)) return false;
        // On an inline element, padding and borders reach beyond the line.
        if ((m_allow & BoxEdge) && !m_boxElement && value > 0) {
          if (token.kind != Kind::Dimension || common::AsciiLowercase(token.text) != "px" ||
              value > 4)
            return false;
        }
        out += token.number;
        if (token.kind == Kind::Percentage) out += '%';
        if (token.kind == Kind::Dimension) out += common::AsciiLowercase(token.text);
        return true;
      case Kind::Hash:
        if (!(m_allow & Colours) || token.text.empty() ||
            !std::all_of(token.text.begin(), token.text.end(),
                         [](char c) { return IsDigit(c) || IsLetter(c); }))
          return false;
        out += '#';
        out += token.text;
        return true;
      case Kind::String:
        if (!(m_allow & Strings) || !PlainString(token.text)) return false;
        out += '\'';
        out += token.text;
        out += '\'';
        return true;
      case Kind::Url:
        if (!(m_allow & Url) || !PictureUrl(token.text)) return false;
        out += "url(" + token.text + ")";
        return true;
      case Kind::Function:
        return FunctionValue(token, out);
      default:
        return false;
    }
  }

  // A function's arguments up to its ')', which must be there.
  bool FunctionValue(const Token& function, std::string& out) {
    const std::string name = common::AsciiLowercase(function.text);
    std::vector<const Token*> arguments;
    for (++m_at; m_at < m_tokens.size() && m_tokens[m_at].kind != Kind::CloseParen; ++m_at) {
      if (m_tokens[m_at].kind != Kind::Whitespace) arguments.push_back(&m_tokens[m_at]);
    }
    if (m_at >= m_tokens.size()) return false;
    if (name == "url") {
      if (!(m_allow & Url) || arguments.size() != 1 || arguments[0]->kind != Kind::String ||
          !PictureUrl(arguments[0]->text))
        return false;
      out += "url(" + arguments[0]->text + ")";
      return true;
    }
    if (!(m_allow & Colours) ||
        (name != "rgb" && name != "rgba" && name != "hsl" && name != "hsla"))
      return false;
    out += name + "(";
    for (const Token* argument : arguments) {
      double value = 0;
      if (argument->kind == Kind::Comma) {
        out += ',';
      } else if (argument->kind == Kind::Delim && argument->text == "/") {
        out += '/';
      } else if ((argument->kind == Kind::Number || argument->kind == Kind::Percentage ||
                  (argument->kind == Kind::Dimension &&
                   common::AsciiLowercase(argument->text) == "deg")) &&
                 NumberAllowed(*argument, value)) {
        if (!out.empty() && out.back() != '(' && out.back() != ',' && out.back() != '/') out += ' ';
        out += argument->number;
        if (argument->kind == Kind::Percentage) out += '%';
        if (argument->kind == Kind::Dimension) out += "deg";
      } else {
        return false;
      }
    }
    out += ')';
    return true;
  }

  const std::vector<Token>& m_tokens;
  unsigned m_allow;
  bool m_boxElement;
  bool m_pictureTag = false;
  bool m_pendingSpace = false;
  std::size_t m_at = 0;
};

void TrimWhitespace(std::vector<Token>& tokens) {
  while (!tokens.empty() && tokens.back().kind == Kind::Whitespace) tokens.pop_back();
  std::size_t lead = 0;
  while (lead < tokens.size() && tokens[lead].kind == Kind::Whitespace) ++lead;
  tokens.erase(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(lead));
}

// One declaration written plainly, or empty where it is not allowed.
std::string JudgeDeclaration(std::vector<Token> tokens, std::string_view tag) {
  TrimWhitespace(tokens);
  if (tokens.size() < 2 || tokens[0].kind != Kind::Ident) return {};
  const std::string name = common::AsciiLowercase(tokens[0].text);
  std::size_t at = 1;
  while (at < tokens.size() && tokens[at].kind == Kind::Whitespace) ++at;
  if (at >= tokens.size() || tokens[at].kind != Kind::Colon) return {};
  std::vector<Token> value(tokens.begin() + static_cast<std::ptrdiff_t>(at + 1), tokens.end());
  TrimWhitespace(value);
  bool important = false;
  if (!value.empty() && value.back().kind == Kind::Ident &&
      common::AsciiLowercase(value.back().text) == "important") {
    std::size_t bang = value.size() - 1;
    while (bang > 0 && value[bang - 1].kind == Kind::Whitespace) --bang;
    if (bang > 0 && value[bang - 1].kind == Kind::Delim && value[bang - 1].text == "!") {
      value.resize(bang - 1);
      TrimWhitespace(value);
      important = true;
    }
  }
  const auto property = std::find_if(Properties.begin(), Properties.end(),
                                     [&](const Property& p) { return p.name == name; });
  if (property == Properties.end() || value.empty()) return {};
  const std::string lowerTag = common::AsciiLowercase(tag);
  ValueJudge judge(value, property->allow, lowerTag);
  judge.SetPictureTag(lowerTag == "img" || lowerTag == "picture" || lowerTag == "video" ||
                      lowerTag == "svg");
  std::string written;
  if (!judge.Judge(written)) return {};
  return name + ":" + written + (important ? " !important" : "");
}

// Text that CSS parsers could read in more than one way, or that a
// declaration list treats specially: escapes, comments, blocks, at-rules,
// the HTML comment markers.
bool HasAmbiguousText(std::string_view text) {
  for (std::string_view piece : {"\\", "/*", "{", "}", "[", "]", "@", "<!--", "-->"}) {
    if (text.find(piece) != std::string_view::npos) return true;
  }
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return c == '\0' || c == '\r' || c == '\f'; });
}

}  // namespace

std::optional<std::string> AllowedStyle(std::string_view value, std::string_view tag) {
  const std::string text = Preprocessed(value);
  const std::vector<Token> tokens = Tokenizer(text).All();
  std::string kept;
  bool allAllowed = true;
  std::vector<Token> declaration;
  int depth = 0;
  const auto finish = [&] {
    const bool blank = std::all_of(declaration.begin(), declaration.end(),
                                   [](const Token& t) { return t.kind == Kind::Whitespace; });
    if (!blank) {
      const std::string written = JudgeDeclaration(declaration, tag);
      if (written.empty()) {
        allAllowed = false;
      } else {
        if (!kept.empty()) kept += ';';
        kept += written;
      }
    }
    declaration.clear();
  };
  for (const Token& token : tokens) {
    switch (token.kind) {
      case Kind::Function:
      case Kind::OpenParen:
      case Kind::OpenSquare:
      case Kind::OpenCurly:
        ++depth;
        break;
      case Kind::CloseParen:
      case Kind::CloseSquare:
      case Kind::CloseCurly:
        if (depth > 0) --depth;
        break;
      case Kind::BadString:
      case Kind::BadUrl:
        allAllowed = false;
        break;
      case Kind::Semicolon:
        if (depth == 0) {
          finish();
          continue;
        }
        break;
      default:
        break;
    }
    declaration.push_back(token);
  }
  finish();
  if (allAllowed && depth == 0 && !HasAmbiguousText(text)) return std::nullopt;
  // Already written plainly: judged again, it stays.
  if (kept == text) return std::nullopt;
  return kept;
}

}  // namespace pages::css

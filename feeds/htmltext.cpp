// SPDX-License-Identifier: MIT
#include "feeds/htmltext.h"

#include <algorithm>
#include <optional>

#include "common/text.h"
#include "feeds/htmlentities.h"

namespace feeds::html {

// Turns feed markup into plain visible text and offers small helpers for scanning and escaping
// HTML. VisibleText works in two passes: the first removes comments, tags, scripts and styles and
// decodes character references, the second collapses blanks; plain text goes through the second
// alone. CommentEnd and EndsName tell the first pass where a construct stops. HeadOfText shortens
// a text at a character boundary. The functions keep no state between calls.
bool IsHtmlWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The slash counts too, so the name in "<br/>" is "br".
bool EndsName(char c) { return IsHtmlWhitespace(c) || c == '/' || c == '>'; }

std::string_view TrimmedHtmlWhitespace(std::string_view text) {
  while (!text.empty() && IsHtmlWhitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsHtmlWhitespace(text.back())) text.remove_suffix(1);
  return text;
}

// The prefix must be given in lowercase, because only the text is lowered before comparing.
bool StartsWithNoCase(std::string_view text, std::string_view lowerPrefix) {
  return text.size() >= lowerPrefix.size() &&
         common::AsciiLowercase(text.substr(0, lowerPrefix.size())) == lowerPrefix;
}

// Returns the position just past a comment, declaration or processing instruction that starts at
// begin. npos means either that none starts there or that it is never closed, and callers cannot
// tell the two apart.
std::size_t CommentEnd(std::string_view text, std::size_t begin) {
  constexpr auto none = std::string_view::npos;
  const std::string_view rest = text.substr(std::min(begin, text.size()));
  // Turns a position found within rest into one within the whole text, past a terminator of the
  // given length, and passes npos on.
  const auto after = [&](std::size_t found, std::size_t length) {
    return found == none ? none : begin + found + length;
  };
  if (rest.starts_with("<!--")) {
    // HTML lets "<!-->" and "<!--->" stand as complete, empty comments, so these come before the
    // search for a later terminator.
    if (rest.substr(4).starts_with(">")) return begin + 5;
    if (rest.substr(4).starts_with("->")) return begin + 6;
    const std::size_t dashes = rest.find("-->", 4);
    const std::size_t bang = rest.find("--!>", 4);
    // HTML also ends a comment at "--!>"; whichever terminator comes first counts.
    if (bang != none && (dashes == none || bang < dashes)) return after(bang, 4);
    return after(dashes, 3);
  }
  if (rest.starts_with("<?") || rest.starts_with("<!")) return after(rest.find('>', 2), 1);
  // An end tag whose name does not begin with a letter, such as "</3>", is read as a comment up to
  // the next ">".
  if (rest.starts_with("</") && rest.size() > 2 && rest[2] != '>' &&
      !((rest[2] >= 'a' && rest[2] <= 'z') || (rest[2] >= 'A' && rest[2] <= 'Z'))) {
    return after(rest.find('>', 2), 1);
  }
  return none;
}

std::string LocalName(std::string_view name) {
  std::string lower = common::AsciiLowercase(name);
  // Cuts through the last colon, so "media:Content" gives "content".
  if (const auto colon = lower.rfind(':'); colon != std::string::npos) lower.erase(0, colon + 1);
  return lower;
}

void AppendEscaped(std::string& out, std::string_view text, Escape escapes) {
  const auto has = [escapes](Escape one) {
    return (static_cast<unsigned>(escapes) & static_cast<unsigned>(one)) != 0;
  };
  // At most six characters are collected: three for markup and one for each other flag.
  char specials[7] = {};
  std::size_t count = 0;
  if (has(Escape::Markup)) {
    for (char c : {'&', '<', '>'}) specials[count++] = c;
  }
  if (has(Escape::DoubleQuote)) specials[count++] = '"';
  if (has(Escape::SingleQuote)) specials[count++] = '\'';
  if (has(Escape::EscapeCharacter)) specials[count++] = '\x1b';
  const std::string_view special(specials, count);
  std::size_t at = 0;
  while (at < text.size()) {
    // With no flag set the search finds nothing, and the text is appended unchanged in one piece.
    const std::size_t found = text.find_first_of(special, at);
    out.append(text.substr(at, found == std::string_view::npos ? text.npos : found - at));
    if (found == std::string_view::npos) break;
    switch (text[found]) {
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
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      // Only the escape character, 0x1b, is left for this case.
      default:
        out += "&#27;";
        break;
    }
    at = found + 1;
  }
}

bool IsVoidElement(std::string_view name) {
  constexpr std::array<std::string_view, 18> names = {
      "area", "base",  "basefont", "bgsound", "br",   "col",   "embed",  "frame", "hr",
      "img",  "input", "keygen",   "link",    "meta", "param", "source", "track", "wbr"};
  return IsOneOf(name, names);
}

namespace {

// Appends the character a reference names ("amp", "#38", "#x26"), or
// nothing for a name HTML does not know.
bool AppendReference(std::string& out, std::string_view name) {
  if (name.starts_with('#')) {
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    std::string_view digits = name.substr(hex ? 2 : 1);
    // Eight digits, even hexadecimal ones, fit in 32 bits, so the sum below cannot overflow before
    // the range check.
    if (digits.empty() || digits.size() > 8) return false;
    char32_t code = 0;
    for (const char c : digits) {
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return false;
      code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    }
    // Zero, surrogates and values above U+10FFFF are no characters to write, so the replacement
    // character takes their place and the reference still counts as read.
    if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) code = 0xfffd;
    common::AppendUtf8(out, code);
    return true;
  }
  const std::optional<char32_t> code = NamedEntityCharacter(name);
  if (!code) return false;
  common::AppendUtf8(out, *code);
  return true;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Characters that continue the grapheme before them: combining marks,
// joiners, variation selectors, skin tones and emoji tags.
bool ContinuesGrapheme(char32_t c) {
  return (c >= 0x300 && c <= 0x36f) || (c >= 0x1ab0 && c <= 0x1aff) ||
         (c >= 0x1dc0 && c <= 0x1dff) || (c >= 0x20d0 && c <= 0x20ff) || c == 0x200c ||
         c == 0x200d || (c >= 0xfe00 && c <= 0xfe0f) || (c >= 0xfe20 && c <= 0xfe2f) ||
         (c >= 0x1f3fb && c <= 0x1f3ff) || (c >= 0xe0020 && c <= 0xe007f) ||
         (c >= 0xe0100 && c <= 0xe01ef);
}

// Decodes one UTF-8 sequence without checking it; length must be its true length and lie within
// the text. The bytes C2 A0 give 2 << 6 | 0x20, which is 0xA0.
char32_t CodeAt(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  switch (length) {
    case 2:
      return (byte(0) & 0x1f) << 6 | (byte(1) & 0x3f);
    case 3:
      return (byte(0) & 0x0f) << 12 | (byte(1) & 0x3f) << 6 | (byte(2) & 0x3f);
    case 4:
      return (byte(0) & 0x07) << 18 | (byte(1) & 0x3f) << 12 | (byte(2) & 0x3f) << 6 |
             (byte(3) & 0x3f);
    default:
      return byte(0);
  }
}

}  // namespace

std::string VisibleText(std::string_view field, bool plainText) {
  std::string text;
  if (plainText) {
    text = field;
  } else {
    std::size_t at = 0;
    while (at < field.size()) {
      const char c = field[at];
      if (c == '<') {
        const std::size_t comment = CommentEnd(field, at);
        if (comment != std::string_view::npos) {
          at = comment;
          continue;
        }
        const bool closing = at + 1 < field.size() && field[at + 1] == '/';
        // Only a letter after "<" or "</" makes a tag, so the sign in "a < b" stays as text.
        if (at + 1 + closing < field.size() && IsAsciiLetter(field[at + 1 + closing])) {
          const std::size_t close = field.find('>', at);
          // A tag that is never closed takes the rest of the field with it.
          if (close == std::string_view::npos) break;
          std::size_t nameEnd = at + 1 + closing;
          while (nameEnd < close && !EndsName(field[nameEnd])) ++nameEnd;
          const std::string name =
              common::AsciiLowercase(field.substr(at + 1 + closing, nameEnd - at - 1 - closing));
          at = close + 1;
          if (!closing && (name == "script" || name == "style")) {
            // Script and style contents are not visible, so reading resumes at their end tag,
            // which the next round handles like other tags. The offset is found in a lowercase
            // copy and used in the original, so lowering must keep the length.
            const std::size_t end = common::AsciiLowercase(field.substr(at)).find("</" + name);
            if (end == std::string::npos) break;
            at += end;
          } else {
            // A tag leaves a blank so that "one<br>two" does not become "onetwo"; the second pass
            // merges surplus ones.
            text += ' ';
          }
          continue;
        }
      }
      if (c == '&') {
        const std::size_t semicolon = field.find(';', at);
        // The limit admits names of up to 31 characters, so a stray "&" does not pair with a
        // distant semicolon. Decoded characters are not scanned again: "&lt;b&gt;" shows as "<b>".
        // An unknown reference stays as written.
        if (semicolon != std::string_view::npos && semicolon - at <= 32 &&
            AppendReference(text, field.substr(at + 1, semicolon - at - 1))) {
          at = semicolon + 1;
          continue;
        }
      }
      text += c;
      ++at;
    }
  }
  std::string collapsed;
  bool blank = false;
  // A blank is only noted here and written before the next visible character, which drops leading
  // and trailing ones: "  a \n b " gives "a b". A no-break space counts as a blank.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length =
        std::max<std::size_t>(1, common::Utf8SequenceLength(text.substr(at)));
    const bool space = length == 1 ? IsHtmlWhitespace(text[at]) || text[at] == '\v'
                                   : CodeAt(text, at, length) == 0xa0;
    if (space) {
      blank = !collapsed.empty();
    } else {
      if (blank) collapsed += ' ';
      blank = false;
      collapsed.append(text, at, length);
    }
    at += length;
  }
  return collapsed;
}

// Counts code points, not bytes, and returns a text within the limit unchanged. A shortened one
// gets an ellipsis beyond the limit.
std::string HeadOfText(std::string_view text, std::size_t maxCharacters) {
  std::size_t at = 0, characters = 0;
  while (at < text.size() && characters < maxCharacters) {
    at += std::max<std::size_t>(1, common::Utf8SequenceLength(text.substr(at)));
    ++characters;
  }
  if (at >= text.size()) return std::string(text);
  std::size_t cut = at;
  // The search includes the position of the cut itself, so a word that ends exactly there is kept
  // whole. "alpha beta gamma" gives "alpha beta…" for a limit of 10 and of 12 alike.
  const std::size_t space = text.substr(0, at + 1).rfind(' ');
  // A blank in the first half is ignored, as cutting there would lose more than half of the head;
  // the cut then falls inside a word.
  if (space != std::string_view::npos && space >= at / 2) {
    cut = space;
  } else {
    // Back to a character that begins a grapheme.
    while (cut > 0) {
      const std::size_t length = common::Utf8SequenceLength(text.substr(cut));
      if (length == 0 || !ContinuesGrapheme(CodeAt(text, cut, length))) break;
      // Steps over continuation bytes to the start of the previous character. If the cut falls
      // between "e" and a combining accent, it moves back before the "e", so the letter does not
      // lose its accent.
      do {
        --cut;
      } while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80);
    }
  }
  std::string head(text.substr(0, cut));
  while (!head.empty() && head.back() == ' ') head.pop_back();
  return head + "\u2026";
}

}  // namespace feeds::html

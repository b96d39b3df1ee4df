// SPDX-License-Identifier: MIT
#include "feeds/htmltext.h"

#include <algorithm>

#include "common/text.h"

namespace feeds::html {

bool IsHtmlWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool EndsName(char c) { return IsHtmlWhitespace(c) || c == '/' || c == '>'; }

std::string_view TrimmedHtmlWhitespace(std::string_view text) {
  while (!text.empty() && IsHtmlWhitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsHtmlWhitespace(text.back())) text.remove_suffix(1);
  return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view lowerPrefix) {
  return text.size() >= lowerPrefix.size() &&
         common::AsciiLowercase(text.substr(0, lowerPrefix.size())) == lowerPrefix;
}

std::size_t CommentEnd(std::string_view text, std::size_t begin) {
  constexpr auto none = std::string_view::npos;
  const std::string_view rest = text.substr(std::min(begin, text.size()));
  const auto after = [&](std::size_t found, std::size_t length) {
    return found == none ? none : begin + found + length;
  };
  if (rest.starts_with("<!--")) {
    if (rest.substr(4).starts_with(">")) return begin + 5;
    if (rest.substr(4).starts_with("->")) return begin + 6;
    const std::size_t dashes = rest.find("-->", 4);
    const std::size_t bang = rest.find("--!>", 4);
    if (bang != none && (dashes == none || bang < dashes)) return after(bang, 4);
    return after(dashes, 3);
  }
  if (rest.starts_with("<?") || rest.starts_with("<!")) return after(rest.find('>', 2), 1);
  if (rest.starts_with("</") && rest.size() > 2 && rest[2] != '>' &&
      !((rest[2] >= 'a' && rest[2] <= 'z') || (rest[2] >= 'A' && rest[2] <= 'Z'))) {
    return after(rest.find('>', 2), 1);
  }
  return none;
}

std::string LocalName(std::string_view name) {
  std::string lower = common::AsciiLowercase(name);
  if (const auto colon = lower.rfind(':'); colon != std::string::npos) lower.erase(0, colon + 1);
  return lower;
}

void AppendEscaped(std::string& out, std::string_view text, Escape escapes) {
  const auto has = [escapes](Escape one) {
    return (static_cast<unsigned>(escapes) & static_cast<unsigned>(one)) != 0;
  };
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

}  // namespace feeds::html

// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace feeds::html {

// HTML's ASCII whitespace: space, tab, line feed, form feed and carriage
// return (a CR counts as the line feed it becomes).
bool IsHtmlWhitespace(char c);

// What ends a tag's or an attribute's name: HTML whitespace, '/' or '>'.
bool EndsName(char c);

// The text without HTML whitespace at either end.
std::string_view TrimmedHtmlWhitespace(std::string_view text);

// Whether text starts with the lowercase prefix, in any case.
bool StartsWithNoCase(std::string_view text, std::string_view lowerPrefix);

// Where the comment or bogus comment whose '<' is at begin ends, as the
// tokenizer reads it in content: just after its "-->", "--!>" (or the ">"
// of "<!-->" and "<!--->"), or after the first '>' of "<!...", "<?..." and
// "</" not followed by a letter. npos when the text ends first, or when no
// comment starts there.
std::size_t CommentEnd(std::string_view text, std::size_t begin);

// What AppendEscaped writes as character references, combined with '|'.
enum class Escape : unsigned {
  Markup = 1,           // '&', '<' and '>'
  DoubleQuote = 2,      // &quot;
  SingleQuote = 4,      // &#39;
  EscapeCharacter = 8,  // &#27;: a page without a character set can be read as ISO-2022-JP
};
constexpr Escape operator|(Escape a, Escape b) {
  return static_cast<Escape>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// Appends text with the characters the escapes name written as their references.
void AppendEscaped(std::string& out, std::string_view text, Escape escapes);

// The same, for element content or (with '"') a double-quoted attribute value.
inline void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
  AppendEscaped(out, text, attribute ? Escape::Markup | Escape::DoubleQuote : Escape::Markup);
}

// The elements HTML writes without an end tag.
bool IsVoidElement(std::string_view name);

// The name after the last colon, in lowercase: "xlink:href" and "href" alike.
std::string LocalName(std::string_view name);

template <std::size_t N>
bool IsOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The text a reader sees of a field: for markup, its tags and comments
// dropped (with what script and style elements hold) and its character
// references resolved; each run of blanks as one space, none at the ends.
std::string VisibleText(std::string_view field, bool plainText);

// The first characters of a visible text, at most about maxCharacters of
// them: cut at the last space when there is one in the later half, else at
// a character that begins a grapheme, and ended with "…" (U+2026) when cut.
std::string HeadOfText(std::string_view text, std::size_t maxCharacters);

}  // namespace feeds::html

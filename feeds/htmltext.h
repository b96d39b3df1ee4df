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

// Appends text as markup that shows it as written: '&', '<' and '>' (and
// '"' in an attribute value) as their references.
void AppendEscaped(std::string& out, std::string_view text, bool attribute);

// The name after the last colon, in lowercase: "xlink:href" and "href" alike.
std::string LocalName(std::string_view name);

template <std::size_t N>
bool IsOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace feeds::html

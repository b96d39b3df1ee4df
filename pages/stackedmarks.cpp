// SPDX-License-Identifier: MIT
#include "pages/stackedmarks.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/text.h"

namespace pages {
namespace {

bool IsCombiningMark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036f) || (c >= 0x1ab0 && c <= 0x1aff) ||
         (c >= 0x1dc0 && c <= 0x1dff) || (c >= 0x20d0 && c <= 0x20ff) ||
         (c >= 0xfe20 && c <= 0xfe2f);
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// The length of a combining mark written in UTF-8 at `at`, or 0.
std::size_t EncodedMark(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead >= 0xc0 && lead < 0xe0 ? 2 : lead >= 0xe0 && lead < 0xf0 ? 3 : 0;
  if (length == 0 || text.size() - at < length) return 0;
  char32_t c = lead & (length == 2 ? 0x1f : 0x0f);
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(text[at + i])) return 0;
    c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3f);
  }
  return IsCombiningMark(c) ? length : 0;
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a '<' followed by c opens a tag, a comment or a declaration.
bool OpensTag(char c) {
  const char lower = common::AsciiLowercase(c);
  return (lower >= 'a' && lower <= 'z') || c == '/' || c == '!' || c == '?';
}

// The length of a character reference at `at` that writes a combining mark, or 0.
std::size_t ReferencedMark(std::string_view text, std::size_t at) {
  constexpr std::array<std::string_view, 4> named = {"&DownBreve;", "&tdot;", "&TripleDot;",
                                                     "&DotDot;"};
  for (std::string_view name : named) {
    if (text.substr(at).starts_with(name)) return name.size();
  }
  if (!text.substr(at).starts_with("&#")) return 0;
  std::size_t end = at + 2;
  const bool hex = end < text.size() && (text[end] == 'x' || text[end] == 'X');
  if (hex) ++end;
  const std::size_t digits = end;
  char32_t c = 0;
  for (; end < text.size(); ++end) {
    const char digit = common::AsciiLowercase(text[end]);
    int value = -1;
    if (IsAsciiDigit(digit)) value = digit - '0';
    if (hex && digit >= 'a' && digit <= 'f') value = digit - 'a' + 10;
    if (value < 0) break;
    // Past the last code point the value no longer matters.
    if (c <= 0x10ffff) c = c * (hex ? 16 : 10) + static_cast<char32_t>(value);
  }
  if (end == digits || !IsCombiningMark(c)) return 0;
  if (end < text.size() && text[end] == ';') ++end;
  return end - at;
}

// Reads the text as marks and other characters, counting the marks of each
// character, and writes into kept (where given) what stays; gives the
// number of marks dropped.
std::size_t DropStackedMarks(std::string_view text, MarkReading reading, std::string* kept) {
  const bool markup = reading == MarkReading::Markup;
  std::size_t dropped = 0;
  std::size_t textMarks = 0;
  std::size_t tagMarks = 0;
  bool inTag = false;
  char quote = '\0';
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = EncodedMark(text, at);
    if (length == 0 && markup && text[at] == '&') length = ReferencedMark(text, at);
    std::size_t& marks = inTag ? tagMarks : textMarks;
    if (length > 0) {
      if (++marks > MaxMarksPerCharacter) {
        ++dropped;
      } else if (kept != nullptr) {
        kept->append(text.substr(at, length));
      }
      at += length;
      continue;
    }
    const char c = text[at];
    if (markup && !inTag && c == '<' && at + 1 < text.size() && OpensTag(text[at + 1])) {
      inTag = true;
      tagMarks = 0;
    } else if (inTag && quote == '\0' && c == '>') {
      inTag = false;
    } else if (inTag && (c == '"' || c == '\'') && (quote == '\0' || quote == c)) {
      quote = quote == '\0' ? c : '\0';
      tagMarks = 0;
    } else if (inTag) {
      tagMarks = 0;
    } else if (!IsContinuation(c)) {
      textMarks = 0;
    }
    if (kept != nullptr) kept->push_back(c);
    ++at;
  }
  return dropped;
}

}  // namespace

std::string WithoutStackedMarks(std::string_view text, MarkReading reading) {
  if (!HasStackedMarks(text, reading)) return std::string(text);
  std::string kept;
  kept.reserve(text.size());
  DropStackedMarks(text, reading, &kept);
  return kept;
}

bool HasStackedMarks(std::string_view text, MarkReading reading) {
  return DropStackedMarks(text, reading, nullptr) > 0;
}

}  // namespace pages

// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// The text without its leading and trailing blanks (U+0020 only; tabs stay).
std::string_view Trimmed(std::string_view text);

// Cuts text at every occurrence of delimiter, from the left, without overlap.
// An empty text gives no fields; n occurrences give n + 1 fields.
std::vector<std::string_view> SplitText(std::string_view text, std::string_view delimiter);

// The text with A to Z in lower case; every other byte as it stands.
std::string AsciiLowercase(std::string_view text);
char AsciiLowercase(char c);

// The length of the well-formed UTF-8 sequence that text starts with, or 0
// where it starts with none (or is empty).
std::size_t Utf8SequenceLength(std::string_view text);

// Whether the bytes are well-formed UTF-8: shortest forms only, no surrogates,
// nothing beyond U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// Appends the code point, below U+110000, as UTF-8.
void AppendUtf8(std::string& out, char32_t code);

// The bytes as UTF-8 text: unchanged when they are valid UTF-8, otherwise
// read as Windows-1252, the code page of files carried over from Windows.
// Its five unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1
// controls of the same value, as Windows reads them.
std::string Utf8OrWindows1252(std::string_view bytes);

}  // namespace common

// SPDX-License-Identifier: MIT
#include "common/text.h"

#include <cstdint>

namespace common {
namespace {

// U+0080 to U+009F's places in Windows-1252; 0 where the byte is unassigned.
constexpr char16_t Windows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

// Handles text as bytes: trims, splits, lowercases ASCII, and checks and produces UTF-8.
// Utf8SequenceLength holds the rules of well-formed UTF-8, and IsValidUtf8 applies it from
// sequence to sequence. Utf8OrWindows1252 uses that verdict to keep the input or re-encode it byte
// by byte through the table and AppendUtf8. Trimmed and SplitText return views into the caller's
// text, which must outlive them.
std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::vector<std::string_view> SplitText(std::string_view text, std::string_view delimiter) {
  std::vector<std::string_view> fields;
  if (text.empty()) return fields;
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(delimiter, start);
    if (at == std::string_view::npos) break;
    // Neighbouring delimiters give an empty field: "a,,b" cut at "," yields "a", "" and "b". The
    // delimiter must not be empty, since start moves on by its length.
    fields.push_back(text.substr(start, at - start));
    start = at + delimiter.size();
  }
  fields.push_back(text.substr(start));
  return fields;
}

char AsciiLowercase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLowercase(c);
  return lower;
}

std::size_t Utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  // char may be signed; without the cast, bytes from 0x80 up could compare as negative.
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII; 0x80 to 0xBF
  // only continue a sequence.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed; this also guards the reads below.
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  }
  return length;
}

bool IsValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t length = Utf8SequenceLength(bytes);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::string Utf8OrWindows1252(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const char16_t mapped = byte >= 0x80 && byte <= 0x9F ? Windows1252High[byte - 0x80] : 0;
    AppendUtf8(text, mapped != 0 ? char32_t{mapped} : char32_t{byte});
  }
  return text;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    // U+20AC gives 0xE2, 0x82, 0xAC: the top 4 bits, then two groups of 6.
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

}  // namespace common

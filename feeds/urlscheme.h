// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace feeds {

// Whether text is a URL scheme: a letter, then letters, digits, '+', '-' or '.'.
inline bool IsUrlScheme(std::string_view text) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !letter(text.front())) return false;
  for (const char c : text) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace feeds

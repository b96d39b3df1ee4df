// SPDX-License-Identifier: MIT
#include "feeds/htmltext.h"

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

std::string LocalName(std::string_view name) {
  std::string lower = common::AsciiLowercase(name);
  if (const auto colon = lower.rfind(':'); colon != std::string::npos) lower.erase(0, colon + 1);
  return lower;
}

}  // namespace feeds::html

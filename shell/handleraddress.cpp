// SPDX-License-Identifier: MIT
#include "shell/handleraddress.h"

#include <string>
#include <string_view>

#include "common/text.h"

namespace shell {
namespace {

// Reduces a mailto address to its part before the query plus the subject, body and cc fields, and
// returns other addresses unchanged. Field names are decoded only for comparison; kept fields stay
// percent-encoded as given.
constexpr std::string_view MailtoScheme = "mailto:";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" without two hex digits after it is copied as is: "%63c" gives "cc", "%4" stays "%4".
std::string PercentDecoded(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

bool IsKeptField(std::string_view field) {
  const std::string name = common::AsciiLowercase(PercentDecoded(field.substr(0, field.find('='))));
  return name == "subject" || name == "body" || name == "cc";
}

}  // namespace

std::string HandlerAddress(std::string_view url) {
  if (common::AsciiLowercase(url.substr(0, MailtoScheme.size())) != MailtoScheme)
    return std::string(url);
  // Cut first, so that a "?" inside the fragment is not taken for the query's start.
  url = url.substr(0, url.find('#'));
  const std::size_t query = url.find('?');
  std::string kept(url.substr(0, query));
  if (query == std::string_view::npos) return kept;
  // Becomes "&" after the first kept field; if none is kept, no "?" is added.
  char separator = '?';
  for (const std::string_view field : common::SplitText(url.substr(query + 1), "&")) {
    if (!IsKeptField(field)) continue;
    kept += separator;
    for (const char c : field) {
      // Leaves the separator as the only bare "?": "mailto:a?x=1&cc=b?c" gives
      // "mailto:a?cc=b%3Fc".
      if (c == '?')
        kept += "%3F";
      else
        kept += c;
    }
    separator = '&';
  }
  return kept;
}

}  // namespace shell

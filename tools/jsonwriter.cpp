// SPDX-License-Identifier: MIT
#include "tools/jsonwriter.h"

#include "common/text.h"

namespace tools {

// Writes JSON strings and fields by appending to the caller's text. Strings are read one UTF-8
// sequence at a time, and field names are escaped like values.
void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char Hex[] = "0123456789abcdef";
  out += '"';
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.front());
    const std::size_t length = common::Utf8SequenceLength(text);
    if (length == 0) {
      // Drops one byte only, so the next is tried afresh: a cut-off E2 82 gives two replacements.
      out += "\\ufffd";
      text.remove_prefix(1);
      continue;
    }
    if (length > 1) {
      out.append(text.substr(0, length));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      out += Hex[c >> 4];
      out += Hex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
    text.remove_prefix(length);
  }
  out += '"';
}

void AppendJsonField(std::string& out, std::string_view name,
                     const std::optional<std::string>& value) {
  AppendJsonString(out, name);
  out += ": ";
  if (value) {
    AppendJsonString(out, *value);
  } else {
    out += "null";
  }
}

}  // namespace tools

// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tools {

// Appends text as a JSON string. Well-formed UTF-8 is kept as it stands;
// each byte that is not part of it becomes \ufffd. Quotes, backslashes and
// control characters are escaped.
void AppendJsonString(std::string& out, std::string_view text);

// Appends "name": value, with null for no value.
void AppendJsonField(std::string& out, std::string_view name,
                     const std::optional<std::string>& value);

}  // namespace tools

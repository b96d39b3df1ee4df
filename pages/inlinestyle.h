// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pages::css {

// The value of a style attribute (references decoded) on an element of the
// lowercase tag, judged: a field's style may style its element where it
// stands, never take it out of the flow or paint beyond its box (the
// property list in the source). Nothing when the value may stay as written;
// otherwise the allowed declarations as plain "name:value" joined by ';'
// (empty for none), which judged again stay as they are. Escapes, comments
// and blocks, which CSS parsers read differently, are never kept as written.
std::optional<std::string> AllowedStyle(std::string_view value, std::string_view tag);

}  // namespace pages::css

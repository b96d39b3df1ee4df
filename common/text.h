// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace common {

// The text without its leading and trailing blanks (U+0020 only; tabs stay).
std::string_view Trimmed(std::string_view text);

// Cuts text at every occurrence of delimiter, from the left, without overlap.
// An empty text gives no fields; n occurrences give n + 1 fields.
std::vector<std::string_view> SplitText(std::string_view text, std::string_view delimiter);

}  // namespace common

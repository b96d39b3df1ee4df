// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

namespace feeds::html {

// The character an HTML named entity of XHTML 1.0 stands for ("nbsp" is
// U+00A0), or nothing for another name. Names are case-sensitive.
std::optional<char32_t> NamedEntityCharacter(std::string_view name);

}  // namespace feeds::html

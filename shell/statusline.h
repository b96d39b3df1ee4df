// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// What the status line shows for a status text of the browser pane: the text
// as received, or nothing (keep what it shows) when, without its leading and
// trailing blanks, it is exactly "Done".
std::optional<std::string> StatusLineText(std::string_view statusText);

}  // namespace shell

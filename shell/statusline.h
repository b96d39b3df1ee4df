// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// What the status line shows for a status text of the browser pane: the text
// as received, or nothing (keep what it shows) when, without its leading and
// trailing blanks, it is exactly "Done".
std::optional<std::string> StatusLineText(std::string_view statusText);

// What the status line announces at the end of a load that listed count headlines.
std::string LoadOutcomeText(std::size_t count);

// What the status line shows and announces at the end of a load of a feed
// fetched before: how many of its headlines are new since ("3 new of 20").
std::string NewHeadlinesText(std::size_t newCount, std::size_t count);

// What the status line announces once a headline's page is shown in the pane.
std::string HeadlineShownText(std::string_view title);

}  // namespace shell

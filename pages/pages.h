// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "feeds/headlinedetails.h"

namespace pages {

inline constexpr const char* HeadlinePageName = "ruvo.htm";
inline constexpr const char* WelcomePageName = "welcome.htm";

// The whole text of the headline page, every line ended by CR LF, with the
// item's fields inserted in their places: markup sanitized, plain text
// escaped so that it shows as written.
std::string HeadlinePageText(const feeds::HeadlineDetails& details);

// The whole text of the welcome page, linking to the developer's website.
std::string WelcomePageText(std::string_view developerWebsiteUrl);

// The text that names the developer's website: for a home page (a scheme,
// a host with its port if it has one, and nothing after it but an optional
// '/') the host, with that port; for any other address, the address without
// its scheme prefix ("https://").
std::string WebsiteLinkText(std::string_view url);

}  // namespace pages

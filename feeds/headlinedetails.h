// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace feeds {

// The date text of an item that has neither pubDate nor dc:date.
inline constexpr const char* NoDateText = "Not Available in Ruvo";

// The four texts of one feed item, in UTF-8, as the feed gives them.
struct HeadlineDetails {
  std::string Title;
  std::string Link;
  std::string DateText;
  std::string Description;
};

}  // namespace feeds

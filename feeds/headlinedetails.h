// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace feeds {

// The date text of an item without a date (neither pubDate nor dc:date, or
// neither updated nor published in Atom).
inline constexpr const char* NoDateText = "Not Available in Ruvo";

// The four texts of one feed item, in UTF-8, as the feed gives them.
struct HeadlineDetails {
  std::string Title;
  std::string Link;
  std::string DateText;
  std::string Description;
  // Texts that are plain text (Atom's type "text"), shown as written; the
  // others are markup, as feeds write them.
  bool TitleIsPlainText = false;
  bool DateIsPlainText = false;
  bool DescriptionIsPlainText = false;
};

}  // namespace feeds

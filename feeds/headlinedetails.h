// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace feeds {

// The date text of an item without a date (neither pubDate nor dc:date, or
// neither updated nor published in Atom).
inline constexpr const char* NoDateText = "Not Available in Ruvo";

// The title of an item that has neither a title nor a description with text.
inline constexpr const char* NoTitleText = "(no title)";

// A media file of an item: its absolute address, its type and its length in
// bytes as the feed writes them (empty where it gives none).
struct HeadlineEnclosure {
  std::string Url;
  std::string Type;
  std::string Length;
  bool operator==(const HeadlineEnclosure&) const = default;
};

// The four texts of one feed item, in UTF-8, as the feed gives them (the
// link resolved), and its media files.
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
  // The address relative addresses in the texts resolve against.
  std::string Base;
  std::vector<HeadlineEnclosure> Enclosures;
};

}  // namespace feeds

// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace feeds {

// One text of a feed item as the reading child read it: markup, as feeds
// write their texts, or plain text (Atom's type "text"), shown as written;
// absent; or the failure that reading it gave.
struct ItemText {
  enum class State : char { Present = 'P', PlainText = 'T', Absent = 'A', Failed = 'F' };
  State state = State::Absent;
  // The text, or the failure's description. A view: into the reading child's
  // own buffers while it writes the item, into the load's result after.
  std::string_view text;
};

// One item of a feed, the same from the reading child that reads it to the
// headline page that shows it: its four texts, in the order they travel.
struct FeedItem {
  ItemText title;
  ItemText link;
  ItemText date;
  ItemText description;

  std::array<const ItemText*, 4> Texts() const { return {&title, &link, &date, &description}; }
  std::array<ItemText*, 4> Texts() { return {&title, &link, &date, &description}; }
};

// What one load read: how many items the feed has (rss/channel/item, the
// items of RSS 1.0, or the entries of Atom), those listed, in order, and the
// failure that ended the listing, if any. The items' texts lie in bytes the
// document holds: the reading child wrote them there, and they are read in
// place.
class RuvoDocument {
 public:
  std::size_t itemCount = 0;
  std::vector<FeedItem> listed;
  std::optional<std::string> listingFailure;
  std::shared_ptr<const void> texts;
};

}  // namespace feeds

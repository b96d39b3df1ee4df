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

// A media file an item carries (RSS enclosure, Atom link rel="enclosure",
// media:content): its address, resolved, and its type and length as written
// (empty where the feed gives none).
struct Enclosure {
  std::string_view url;
  std::string_view type;
  std::string_view length;
};

// One item of a feed, the same from the reading child that reads it to the
// headline page that shows it: its four texts, in the order they travel,
// then what the page falls back on and resolves against.
struct FeedItem {
  // As listed: an item without a title has the head of its description's
  // visible text, or NoTitleText, as plain text.
  ItemText title;
  // The item's own link, resolved against base.
  ItemText link;
  ItemText date;
  ItemText description;
  // The richest other text (content:encoded, Atom content, media:description).
  ItemText content;
  // Where the title links without a link: a permalink guid, else the first
  // enclosure's address.
  ItemText otherLink;
  // The address the item's relative addresses resolve against.
  ItemText base;
  std::vector<Enclosure> enclosures;
  // What the feed names the item by (RSS guid, Atom id), blanks trimmed.
  ItemText identity;

  std::array<const ItemText*, 4> Texts() const { return {&title, &link, &date, &description}; }
  std::array<ItemText*, 4> Texts() { return {&title, &link, &date, &description}; }
  static constexpr std::size_t MoreTextCount = 4;
  std::array<const ItemText*, MoreTextCount> MoreTexts() const {
    return {&content, &otherLink, &base, &identity};
  }
  std::array<ItemText*, MoreTextCount> MoreTexts() {
    return {&content, &otherLink, &base, &identity};
  }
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
  // The feed's own name (the channel's or Atom feed's title) as a reader
  // sees it, cut to a readable head; nothing when the feed names itself not.
  std::optional<std::string> channelTitle;
};

}  // namespace feeds

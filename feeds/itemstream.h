// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/feederror.h"
#include "feeds/readinglimits.h"

namespace feeds {

// One text of an item as the listing read it. A present text is markup, as
// feeds write their texts, or plain text (Atom's type "text"), shown as written.
struct FieldText {
  enum class State : char { Present = 'P', PlainText = 'T', Absent = 'A', Failed = 'F' };
  State state = State::Absent;
  std::string text;  // the field's text, or the failure's description
};

// The texts of one item, in the order they travel.
struct ItemTexts {
  enum Field { Title, Link, Date, Description, FieldCount };
  std::array<FieldText, FieldCount> fields;
};

// The most text one load's result holds over all its fields; a field past it
// fails where it is used, as a field past MaxFieldBytes does.
inline constexpr std::size_t MaxLoadTextBytes = std::size_t{256} << 20;

// What one load read: how many items the feed has (rss/channel/item, the
// items of RSS 1.0, or the entries of Atom), the texts of
// those listed, in order, and the failure that ended the listing, if any.
class RuvoDocument {
 public:
  std::size_t itemCount = 0;
  std::vector<ItemTexts> listed;
  std::optional<std::string> listingFailure;
};

// The stream a load sends from its child: records of a kind byte, a 32-bit
// length and that many bytes. Four field records per listed item, as the
// items are read, then the item count, then the end: ok, or the failure. A
// failure without a count is a failure of the load itself, and what was
// listed before it counts for nothing.
class ItemStreamWriter {
 public:
  void Count(std::size_t items);
  void Item(const ItemTexts& item);
  void End(const std::optional<std::string>& failure);
  // The records written since the last call.
  std::string Take() { return std::move(m_out); }
  std::size_t Pending() const { return m_out.size(); }

 private:
  void Record(char kind, std::string_view payload);
  std::string m_out;
};

// Reads the stream as it arrives. A stream that breaks its own rules (a
// child gone wrong) is a FeedError, never a crash or an unbounded table.
class ItemStreamReader {
 public:
  ItemStreamReader();
  void Feed(std::string_view piece);
  // The document; throws FeedError for a load that failed or a stream cut short.
  std::shared_ptr<const RuvoDocument> Finish();

 private:
  bool TakeRecord();
  std::string m_pending;
  std::size_t m_offset = 0;
  std::shared_ptr<RuvoDocument> m_document;
  bool m_counted = false;
  bool m_ended = false;
  std::optional<std::string> m_loadFailure;
  ItemTexts m_item;
  int m_fieldsRead = 0;
  std::size_t m_textBytes = 0;
};

}  // namespace feeds

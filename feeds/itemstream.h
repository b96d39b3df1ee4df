// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "feeds/feederror.h"
#include "feeds/feeditem.h"
#include "feeds/readinglimits.h"

namespace feeds {

// The most text one load's result holds over all its texts; a text past it
// fails where it is used, as a text past MaxFieldBytes does.
inline constexpr std::size_t MaxLoadTextBytes = std::size_t{256} << 20;

// The most enclosures one item carries; the reader takes the first ones.
inline constexpr std::size_t MaxEnclosuresPerItem = 64;

// The one form a load's result takes from the reading child to the window:
// records of a kind byte, a 32-bit length and that many bytes. Four text
// records per listed item (its state is the kind), then records of its other
// texts and its enclosures, as the items are read, among them at most one
// record of the feed's own title, then the item count, then the end: ok, or the failure. A failure
// without a count is a failure of the load itself, and what was listed before it counts for
// nothing.
class ItemStreamWriter {
 public:
  void Item(const FeedItem& item);
  // The feed's own title, once, before the count.
  void ChannelTitle(std::string_view title);
  void Count(std::size_t items);
  void End(const std::optional<std::string>& failure);
  // The records written since the last call.
  std::string Take() { return std::move(m_out); }
  std::size_t Pending() const { return m_out.size(); }

 private:
  void Record(char kind, std::string_view payload);
  std::string m_out;
};

// Reads the stream. A stream that breaks its own rules (a child gone wrong)
// is a FeedError, never a crash or an unbounded table.
class ItemStreamReader {
 public:
  // The document of a whole stream, its texts read in place: owner keeps
  // the bytes. Throws FeedError for a load that failed or a stream cut short.
  static std::shared_ptr<const RuvoDocument> Read(std::string_view stream,
                                                  std::shared_ptr<const void> owner);

  // The same for a stream handed over in pieces, which are kept.
  void Feed(std::string_view piece) { m_stream.append(piece); }
  std::shared_ptr<const RuvoDocument> Finish();

 private:
  std::string m_stream;
};

}  // namespace feeds

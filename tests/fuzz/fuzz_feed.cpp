// SPDX-License-Identifier: MIT
// Feed reading from bytes: parse, list, and take the details of every
// listed position. Nothing may crash, and every failure is a FeedError.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "feeds/ruvofeed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::shared_ptr<const feeds::RuvoDocument> document;
  try {
    document = feeds::ParseRuvoDocument(bytes, "fuzz input");
  } catch (const feeds::FeedError&) {
    return 0;
  }
  if (!document) std::abort();
  std::optional<feeds::RuvoItemTable> table(std::in_place);
  std::size_t listed = 0;
  try {
    feeds::ListHeadlines(document, *table, [&listed](std::string_view) { ++listed; });
  } catch (const feeds::FeedError&) {
  }
  // Every item of the table has an entry, whether or not its title was listed.
  if (listed > table->size() || listed > static_cast<std::size_t>(feeds::MaxHeadlines))
    std::abort();
  for (std::size_t position = 0; position <= listed; ++position) {
    try {
      const feeds::HeadlineDetails details =
          feeds::GetHeadlineDetails(table, static_cast<std::int16_t>(position));
      if (position == listed) std::abort();  // past the listed headlines
      if (details.Title.size() > feeds::MaxFieldBytes ||
          details.Description.size() > feeds::MaxFieldBytes ||
          details.Link.size() > feeds::MaxFieldBytes ||
          details.DateText.size() > feeds::MaxFieldBytes) {
        std::abort();
      }
    } catch (const feeds::FeedError&) {
    }
  }
  return 0;
}

// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/feederror.h"
#include "feeds/feeditem.h"
#include "feeds/fetch.h"
#include "feeds/headlinedetails.h"
#include "feeds/readinglimits.h"

namespace common {
class JobStop;
}

namespace feeds {

// An item's text as a string, or nothing when it is absent. Throws FeedError
// with its description for a text whose reading failed (larger than
// MaxFieldBytes, or than a load holds).
std::optional<std::string> TextOf(const ItemText& text);
// The same as a view into the load's result.
std::optional<std::string_view> TextViewOf(const ItemText& text);

// The items of the last listing by list position: one entry per item of the
// feed, those past the listed ones empty. It holds the load's result, so
// that its items stay usable after the next load replaces the document.
class RuvoItemTable {
 public:
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  // The item at a list position, or null where none was listed.
  const FeedItem* Item(std::size_t position) const;

 private:
  friend void ListHeadlines(const std::shared_ptr<const RuvoDocument>& document,
                            RuvoItemTable& table,
                            const std::function<void(std::string_view)>& appendTitle);
  std::shared_ptr<const RuvoDocument> m_document;
  std::size_t m_size = 0;
};

// Bounds of one load, fetch included, held from outside the parser.
struct LoadOptions {
  LoadOptions() = default;
  LoadOptions(const FetchOptions& fetchOptions) : fetch(fetchOptions) {}  // NOLINT: implicit
  FetchOptions fetch;
  std::chrono::milliseconds deadline{60'000};
  std::size_t addressSpaceBytes = std::size_t{1} << 30;
  // When set, receives the peak resident memory of the process that read the feed.
  std::size_t* peakResidentBytes = nullptr;
  // When set, ends the load from another thread: the load throws FeedError.
  common::JobStop* stop = nullptr;
};

// Fetches the source (an http or https URL, a file: URL or a local path) and
// reads its items as the bytes arrive, in the encoding its declaration or
// byte-order mark names; all of it in a child process under the options'
// deadline and memory cap (the items' texts count against the cap too). Nothing else is ever
// loaded: no DTD, no external entity, nothing from the network. Throws FeedError when the source
// cannot be fetched, is not well-formed XML, is an HTML page, or the reading
// outlasts a bound. A well-formed document that is no feed (RSS 2.0, RSS 1.0
// or 0.90, Atom 1.0) lists nothing, and its listing ends in a failure that
// says what it is.
// Safe to call off the UI thread.
std::shared_ptr<const RuvoDocument> LoadRuvoDocument(const std::string& source,
                                                     const LoadOptions& options = {});

// Parses a document held in memory, with the same rules, in this process and
// without the load's deadline; sourceName, when given, names the document in
// failure texts.
std::shared_ptr<const RuvoDocument> ParseRuvoDocument(std::string_view bytes,
                                                      const std::string& sourceName = {});

// Rebuilds the table from the document, one entry per item of the feed, and
// hands each listed item's title to appendTitle in document order. Throws
// FeedError for an item without a title, for item 32,768 and for titles
// beyond MaxTitleBytes; the items before stay listed. A null document lists
// nothing.
void ListHeadlines(const std::shared_ptr<const RuvoDocument>& document, RuvoItemTable& table,
                   const std::function<void(std::string_view)>& appendTitle);

// The details of the item at a list position: the page's own copy of its
// texts. Throws FeedError when there is no table yet, the position is
// outside it, or the item lacks a title, description or link; a missing date
// gives NoDateText.
HeadlineDetails GetHeadlineDetails(const std::optional<RuvoItemTable>& table,
                                   std::int16_t position);

}  // namespace feeds

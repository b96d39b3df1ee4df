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
#include "feeds/fetch.h"
#include "feeds/headlinedetails.h"
#include "feeds/readinglimits.h"

namespace common {
class JobStop;
}

namespace feeds {

// What one load read: the texts of the items it listed, and how the listing
// ended. The feed itself is read in a child process; this holds its result.
class RuvoDocument;

// One listed item of a document, holding a counted reference to the document
// so that it stays usable after the next load replaces the document.
class RuvoItem {
 public:
  RuvoItem() = default;
  RuvoItem(std::shared_ptr<const RuvoDocument> document, std::size_t index);
  bool empty() const { return m_document == nullptr; }
  // For "title", "link" and "description": the item's text of that field, or
  // nothing. In RSS 2.0 it is the text content (all character data inside,
  // entities resolved, CDATA included) of the first child element of that
  // name in no namespace; in RSS 1.0 and 0.90 of the first in the item's
  // namespace; in Atom the entry's title, its link's href (or its id when
  // that is a web address), its summary or else its content. Throws
  // FeedError when it is larger than MaxFieldBytes.
  std::optional<std::string> ChildText(std::string_view name) const;
  // The text of the first child, in document order, that is pubDate (no
  // namespace) or date in http://purl.org/dc/elements/1.1/ (in Atom updated
  // or published), or nothing.
  std::optional<std::string> DateText() const;
  // Whether the "title", "date" or "description" is plain text, to be shown
  // as written (Atom's type "text", and its dates), rather than markup.
  bool IsPlainText(std::string_view name) const;

 private:
  std::shared_ptr<const RuvoDocument> m_document;
  std::size_t m_index = 0;
};

// Entry i holds the item whose title stands at list position i.
using RuvoItemTable = std::vector<RuvoItem>;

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
// parses it as the bytes arrive, in the encoding its declaration or byte-order
// mark names, then reads its items; all of it in a child process under the
// options' deadline and memory cap. Nothing else is ever loaded: no DTD, no
// external entity, nothing from the network. Throws FeedError when the source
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

// Rebuilds the table with one empty entry per item of the feed, then for each item in document
// order hands its title to appendTitle and fills its entry. Throws FeedError for an item without a
// title, for item 32,768 and for titles beyond MaxTitleBytes; the items before stay listed. A null
// document lists nothing.
void ListHeadlines(const std::shared_ptr<const RuvoDocument>& document, RuvoItemTable& table,
                   const std::function<void(std::string&&)>& appendTitle);

// The details of the item at a list position. Throws FeedError when there is
// no table yet, the position is outside it, or the item lacks a title,
// description or link; a missing date gives NoDateText.
HeadlineDetails GetHeadlineDetails(const std::optional<RuvoItemTable>& table,
                                   std::int16_t position);

}  // namespace feeds

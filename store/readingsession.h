// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/ruvofeed.h"
#include "store/readingstore.h"

namespace store {

// A listing and what the store knows of its items.
struct Listing {
  std::string address;
  std::shared_ptr<const feeds::RuvoDocument> document;
  // One key and, where the store was used, one state per listed item.
  std::vector<std::string> keys;
  std::vector<ItemState> states;
  // The server answered 304 and the stored copy was listed.
  bool notModified = false;
  // The feed had been fetched before: what is new is new since then.
  bool fetchedBefore = false;
  // The store gave the states.
  bool remembered = false;
  std::size_t NewCount() const;
};

// A fetch that failed where a stored copy can stand in.
struct CopyOffer {
  std::string address;
  std::string failure;
  Seconds fetchedAt = 0;
};

// Either a listing or, for a fetch that did not reach the feed, the offer of its stored copy.
struct LoadResult {
  std::optional<Listing> listing;
  std::optional<CopyOffer> offer;
};

// Whether the store keeps what is read from source: http and https feeds.
bool IsRemembered(std::string_view source);

// The window's way to the reading store: opened at the first load, and
// given up for the rest of the run at its first failure, which is told once;
// reading goes on without it. Calls come one at a time, from any thread. What
// a load writes (the copy, the sightings) is written after it returns, on a
// thread of its own; the next call, or the session's end, waits for it.
class ReadingSession {
 public:
  using Clock = std::function<Seconds()>;
  static Seconds SystemClock();

  explicit ReadingSession(std::string folder, Clock clock = &SystemClock);
  // Finishes the write a load left.
  ~ReadingSession();
  ReadingSession(const ReadingSession&) = delete;
  ReadingSession& operator=(const ReadingSession&) = delete;

  // Fetches source, asking conditionally where a copy is stored; a 304
  // lists the copy. A source the store does not keep is loaded as it is. Throws what the load
  // throws, except a fetch that did not reach a feed with a stored copy, which gives the offer.
  LoadResult Load(const std::string& source, const feeds::LoadOptions& options = {});
  // Lists the stored copy of source as a load would; throws FeedError when
  // there is none.
  Listing LoadStoredCopy(const std::string& source, const feeds::LoadOptions& options = {});
  // Marks items of the listed feed opened or not; false when the store is not in use.
  bool SetOpened(const std::string& address, const std::vector<std::string>& keys, bool opened);

  // What went wrong with the store, once, as a message: what happened and
  // that reading goes on without it.
  std::optional<std::string> TakeProblem();
  bool InUse();

 private:
  // Runs work on the store, opening it first; on a failure gives it up.
  // False when the store is not in use.
  bool WithStore(const std::function<void(ReadingStore&)>& work);
  // Tells the listing's states now and leaves save and the sightings to a
  // write of their own, after the call.
  void Remember(Listing& listing, Seconds now, std::function<void(ReadingStore&)> save = {});
  // Waits for the write left; its failure gives the store up. Under m_mutex.
  void FinishWrite();
  void GiveUp(const StoreError& failure);

  std::string m_folder;
  Clock m_clock;
  std::mutex m_mutex;
  std::unique_ptr<ReadingStore> m_store;
  std::future<void> m_write;
  bool m_givenUp = false;
  std::optional<std::string> m_problem;
};

}  // namespace store

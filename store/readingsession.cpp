// SPDX-License-Identifier: MIT
#include "store/readingsession.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "common/text.h"
#include "feeds/conditionalload.h"
#include "store/itemkey.h"

namespace store {
namespace {

// Loads feeds and joins each listing with what the store holds about its items. Load looks up the
// stored facts, fetches, and lists either the fresh document or the stored copy; Remember then
// reads the item states and starts one background write. Store access goes through WithStore,
// which takes the mutex and waits for that write first, so the store is not used from two threads
// at once. The first StoreError ends the store's use for this session, while loading continues.
feeds::FetchedCopy CopyOf(const FeedRecord& record) {
  feeds::FetchedCopy copy;
  copy.address = record.copyAddress;
  copy.charset = record.copyCharset;
  copy.bytes = record.copy.value_or(std::string());
  return copy;
}

}  // namespace

// Gives 0 when the store supplied no states.
std::size_t Listing::NewCount() const {
  return static_cast<std::size_t>(std::count_if(
      states.begin(), states.end(), [](const ItemState& state) { return state.isNew; }));
}

Seconds ReadingSession::SystemClock() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

ReadingSession::ReadingSession(std::string folder, Clock clock)
    : m_folder(std::move(folder)), m_clock(std::move(clock)) {}

ReadingSession::~ReadingSession() {
  const std::lock_guard lock(m_mutex);
  try {
    FinishWrite();
  } catch (...) {
    // A write that failed otherwise has rolled back, and nobody is left to tell.
  }
}

// Taking the result rethrows what the write threw and leaves the future invalid, so a second call
// returns at once. Errors other than StoreError pass to the caller.
void ReadingSession::FinishWrite() {
  if (!m_write.valid()) return;
  try {
    m_write.get();
  } catch (const StoreError& failure) {
    GiveUp(failure);
  }
}

void ReadingSession::GiveUp(const StoreError& failure) {
  // Callers have run FinishWrite before this, so no background write still uses the store being
  // destroyed.
  m_store.reset();
  m_givenUp = true;
  m_problem = std::string(failure.what()) +
              ". Until the program starts again, feeds are read without it: which headlines "
              "are read is not remembered, and no copy is kept.";
}

// The mutex is held while work runs and is not recursive, so work must not call back into the
// session's locking methods.
bool ReadingSession::WithStore(const std::function<void(ReadingStore&)>& work) {
  const std::lock_guard lock(m_mutex);
  FinishWrite();
  if (m_givenUp) return false;
  try {
    if (!m_store) m_store = ReadingStore::Open(m_folder, m_clock());
    work(*m_store);
    return true;
  } catch (const StoreError& failure) {
    GiveUp(failure);
    return false;
  }
}

bool ReadingSession::InUse() {
  return WithStore([](ReadingStore&) {});
}

std::optional<std::string> ReadingSession::TakeProblem() {
  const std::lock_guard lock(m_mutex);
  return std::exchange(m_problem, std::nullopt);
}

bool IsRemembered(std::string_view source) {
  const std::string lower = common::AsciiLowercase(source.substr(0, 8));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

LoadResult ReadingSession::Load(const std::string& source, const feeds::LoadOptions& options) {
  if (!IsRemembered(source)) {
    Listing listing;
    listing.address = source;
    listing.document = feeds::LoadRuvoDocument(source, options);
    return {std::move(listing), std::nullopt};
  }
  std::optional<FeedRecord> record;
  // The copy's bytes are read only where a 304 lists them.
  const bool inUse = WithStore([&](ReadingStore& store) { record = store.FeedFacts(source); });
  const bool hasCopy = record && record->copy;
  feeds::LoadOptions asked = options;
  // Without a stored copy the request carries no validators from the store, because a 304 would
  // leave nothing to list.
  if (hasCopy) {
    asked.fetch.ifNoneMatch = record->etag;
    asked.fetch.ifModifiedSince = record->lastModified;
  }
  feeds::ConditionalOutcome outcome;
  try {
    outcome = feeds::LoadRuvoDocumentIfChanged(source, asked, inUse);
  } catch (const feeds::UnreachableError& failure) {
    // With no copy to offer, the failure goes to the caller unchanged.
    if (!hasCopy) throw;
    return {std::nullopt, CopyOffer{source, failure.what(), record->fetchedAt}};
  }
  const Seconds now = m_clock();
  Listing listing;
  listing.address = source;
  listing.fetchedBefore = record.has_value();
  if (outcome.notModified) {
    if (!hasCopy)
      throw feeds::FeedError("The server of " + source +
                             " answered that the feed has not changed (HTTP 304), and no copy "
                             "of it is stored");
    std::optional<FeedRecord> stored;
    // The first lookup was for facts only; the copy's bytes are read here. If the store fails now,
    // `stored` stays empty and the check below reports it.
    WithStore([&](ReadingStore& store) { stored = store.Feed(source); });
    if (!stored || !stored->copy)
      throw feeds::FeedError("The server of " + source +
                             " answered that the feed has not changed (HTTP 304), and the "
                             "stored copy of it cannot be read");
    listing.document = feeds::ReadFetchedCopy(source, CopyOf(*stored), options);
    listing.notModified = true;
    // Only the validators and the time are passed on, since the copy's bytes did not change.
    Remember(listing, now,
             [source, etag = std::move(outcome.copy->etag),
              lastModified = std::move(outcome.copy->lastModified), now](ReadingStore& store) {
               store.SaveNotModified(source, etag, lastModified, now);
             });
    return {std::move(listing), std::nullopt};
  }
  listing.document = std::move(outcome.document);
  // When the outcome brings no copy, the record saved holds just the fetch time.
  FeedRecord saved;
  saved.fetchedAt = now;
  if (outcome.copy) {
    saved.etag = outcome.copy->etag;
    saved.lastModified = outcome.copy->lastModified;
    saved.copyAddress = std::move(outcome.copy->address);
    saved.copyCharset = std::move(outcome.copy->charset);
    saved.copy = std::move(outcome.copy->bytes);
  }
  Remember(listing, now, [source, saved = std::move(saved)](ReadingStore& store) {
    store.SaveFetch(source, saved);
  });
  return {std::move(listing), std::nullopt};
}

Listing ReadingSession::LoadStoredCopy(const std::string& source,
                                       const feeds::LoadOptions& options) {
  std::optional<FeedRecord> record;
  WithStore([&](ReadingStore& store) { record = store.Feed(source); });
  if (!record || !record->copy) throw feeds::FeedError("No copy of " + source + " is stored");
  Listing listing;
  listing.address = source;
  listing.fetchedBefore = true;
  listing.document = feeds::ReadFetchedCopy(source, CopyOf(*record), options);
  // No save is passed, as nothing was fetched: this write only records the sightings.
  Remember(listing, m_clock());
  return listing;
}

void ReadingSession::Remember(Listing& listing, Seconds now,
                              std::function<void(ReadingStore&)> save) {
  if (listing.document) {
    listing.keys = ItemKeys(listing.document->listed);
    // The states are read before this load's own sightings are written, so they describe the items
    // as they stood earlier. The call also waits for the previous load's write.
    listing.remembered = WithStore([&](ReadingStore& store) {
      listing.states = store.ItemStates(listing.address, listing.keys);
    });
  }
  // WithStore has released the mutex by now, so it is taken again to read m_store and set m_write.
  const std::lock_guard lock(m_mutex);
  if (!m_store) return;
  // Copied because the caller gets the listing, keys included, while the write may still be
  // running.
  std::vector<std::string> keys = listing.keys;
  // The store is touched by this write alone until FinishWrite has waited for it.
  m_write = std::async(std::launch::async, [store = m_store.get(), address = listing.address,
                                            keys = std::move(keys), now, save = std::move(save)] {
    // The fetch record and the sightings go into a single Write, the record first. Without a
    // document there are no keys, and only the record is saved.
    store->Write([&] {
      if (save) save(*store);
      if (!keys.empty()) store->SeeItems(address, keys, now);
    });
  });
}

bool ReadingSession::SetOpened(const std::string& address, const std::vector<std::string>& keys,
                               bool opened) {
  // The clock is read inside the work, so it is not asked when the store is out of use.
  return WithStore([&](ReadingStore& store) { store.SetOpened(address, keys, opened, m_clock()); });
}

}  // namespace store

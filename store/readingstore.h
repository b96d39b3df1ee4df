// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace store {

// A failure of the reading store; what() says what happened to it.
class StoreError : public std::runtime_error {
 public:
  enum class Kind { Unusable, Locked, Damaged };
  StoreError(Kind kind, const std::string& description)
      : std::runtime_error(description), m_kind(kind) {}
  Kind kind() const { return m_kind; }

 private:
  Kind m_kind;
};

// Seconds since 1970, UTC.
using Seconds = std::int64_t;

inline constexpr Seconds Day = 24 * 60 * 60;
// Items not seen for this long are forgotten, and feeds not fetched for this long.
inline constexpr Seconds ItemLifetime = 90 * Day;
inline constexpr Seconds FeedLifetime = 365 * Day;

// What the store keeps of one feed address's last response.
struct FeedRecord {
  std::string etag;
  std::string lastModified;
  Seconds fetchedAt = 0;
  // The copy's bytes and the address and charset they were read with.
  std::string copyAddress;
  std::string copyCharset;
  std::optional<std::string> copy;
};

// What the store knows of one item of a listing.
struct ItemState {
  bool isNew = false;  // first seen by this listing
  bool opened = false;
};

// The reading store: one SQLite database in the program folder, opened by
// every running copy of the program at once (write-ahead log), readable by
// the user alone.
class ReadingStore {
 public:
  static constexpr const char* FileName = "reading.db";
  static constexpr int SchemaVersion = 2;

  // Opens the store in folder, creating or migrating it, and forgets what
  // the lifetimes let go as of now. Throws StoreError: Locked while another
  // program holds it past a short wait, Damaged when it is no database or a
  // broken one (the file is then renamed aside with today's date), Unusable
  // for any other reason (a newer schema included).
  static std::unique_ptr<ReadingStore> Open(const std::string& folder, Seconds now);
  ~ReadingStore();
  ReadingStore(const ReadingStore&) = delete;
  ReadingStore& operator=(const ReadingStore&) = delete;

  std::string Path() const { return m_path; }

  std::optional<FeedRecord> Feed(const std::string& address);
  // The validators and the time of Feed, read without the copy: where one is
  // stored, copy holds no bytes, and its address and charset are left empty.
  std::optional<FeedRecord> FeedFacts(const std::string& address);
  // A response with a body: its validators and the copy, fetched now.
  void SaveFetch(const std::string& address, const FeedRecord& record);
  // A 304: the copy stands, fetched again at fetchedAt with the validators given
  // (an empty one keeps the one stored).
  void SaveNotModified(const std::string& address, const std::string& etag,
                       const std::string& lastModified, Seconds fetchedAt);
  // Runs work, the store's calls it makes included, as one write: all of it or none.
  void Write(const std::function<void()>& work);
  // Tells, key by key, whether each item of the listing is new and whether it
  // has been opened, writing nothing.
  std::vector<ItemState> ItemStates(const std::string& address,
                                    const std::vector<std::string>& keys);
  // Marks the listing's items as seen now and tells, key by key, whether
  // each is new and whether it has been opened.
  std::vector<ItemState> SeeItems(const std::string& address, const std::vector<std::string>& keys,
                                  Seconds now);
  // Marks the items of the feed opened or not; unknown keys are added.
  void SetOpened(const std::string& address, const std::vector<std::string>& keys, bool opened,
                 Seconds now);
  // Forgets items not seen and feeds not fetched within their lifetimes.
  void Prune(Seconds now);

 private:
  ReadingStore(std::string path, sqlite3* db);
  std::optional<FeedRecord> FindFeed(const std::string& address, bool withCopy);
  std::string m_path;
  sqlite3* m_db;
};

// The name a damaged store is set aside as: the file's name, ".damaged-",
// the date (YYYY-MM-DD), and a number where that name is taken.
std::string SetAsideName(const std::string& path, Seconds now, int attempt);

// When something was fetched, as a person reads it: "4 January 2027, 14:20"
// in local time.
std::string FetchedAtText(Seconds when);

}  // namespace store

// SPDX-License-Identifier: MIT
#include "store/readingstore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <sqlite3.h>

#include "common/programfolder.h"

namespace store {
namespace {

// How long a statement waits for another copy of the program to finish
// writing before the store counts as locked.
constexpr int BusyMilliseconds = 2000;

// The schema, step by step: step i brings a store of version i to i + 1.
constexpr std::array<const char*, ReadingStore::SchemaVersion> SchemaSteps = {
    "CREATE TABLE feed ("
    " id INTEGER PRIMARY KEY,"
    " address TEXT NOT NULL UNIQUE,"
    " etag TEXT NOT NULL DEFAULT '',"
    " last_modified TEXT NOT NULL DEFAULT '',"
    " fetched_at INTEGER NOT NULL,"
    " copy BLOB);"
    "CREATE TABLE item ("
    " feed_id INTEGER NOT NULL REFERENCES feed(id) ON DELETE CASCADE,"
    " item_key TEXT NOT NULL,"
    " first_seen INTEGER NOT NULL,"
    " last_seen INTEGER NOT NULL,"
    " opened INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY (feed_id, item_key)) WITHOUT ROWID;"
    "CREATE INDEX item_last_seen ON item(last_seen);",
    // The address and charset a copy is read with, as its response gave them.
    "ALTER TABLE feed ADD COLUMN copy_address TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE feed ADD COLUMN copy_charset TEXT NOT NULL DEFAULT '';",
};

// Open turns on extended result codes, which keep the primary code in their low byte, so the mask
// brings each variant to its primary case: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5,
// SQLITE_BUSY. The kind decides more than the message, since Open moves the file aside for Damaged
// and for no other kind.
StoreError::Kind KindOf(int code) {
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return StoreError::Kind::Locked;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return StoreError::Kind::Damaged;
    default:
      return StoreError::Kind::Unusable;
  }
}

std::string Describe(const std::string& path, StoreError::Kind kind, const std::string& detail) {
  switch (kind) {
    case StoreError::Kind::Locked:
      return "The reading store " + path + " is locked by another program (" + detail + ")";
    case StoreError::Kind::Damaged:
      return "The reading store " + path + " is damaged (" + detail + ")";
    default:
      return "The reading store " + path + " cannot be used (" + detail + ")";
  }
}

// Owns one prepared statement for the length of a scope. Errors from preparing, binding and
// stepping become a StoreError through Check, so callers test no result codes. The path is held by
// reference for those messages and has to outlive the object.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& path, const char* sql) : m_db(db), m_path(path) {
    // When this throws, the destructor does not run, but a failed prepare leaves the handle null,
    // so there is nothing to finalize.
    Check(sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr));
  }
  ~Statement() { sqlite3_finalize(m_statement); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int at, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the view need not last until Step. A
    // std::string's data pointer is not null even when it is empty, so an empty one is bound as ''
    // and not as NULL, which the NOT NULL columns and the '' tests in SaveNotModified depend on.
    Check(sqlite3_bind_text64(m_statement, at, text.data(), text.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
    return *this;
  }
  // Keeps no copy (NULL) apart from an empty copy (a blob of zero bytes). The bytes are not
  // copied, so they must stay in place and unchanged until the statement has finished with them.
  Statement& BindBlob(int at, const std::optional<std::string>& bytes) {
    if (!bytes) {
      Check(sqlite3_bind_null(m_statement, at));
    } else {
      // The copy can be megabytes: SQLite reads it in place while the statement runs.
      Check(sqlite3_bind_blob64(m_statement, at, bytes->data(), bytes->size(), SQLITE_STATIC));
    }
    return *this;
  }
  Statement& Bind(int at, std::int64_t value) {
    Check(sqlite3_bind_int64(m_statement, at, value));
    return *this;
  }
  // True while there is a row to read.
  bool Step() {
    // A write without returned rows does all its work in one call and ends in SQLITE_DONE, so
    // callers that only write can ignore the result; a failure arrives as an exception.
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    Check(result);
    return false;
  }
  // SQLite refuses new bindings on a statement that was stepped and not reset, so a statement used
  // in a loop needs this after each Step. The old bindings go too: a parameter that is not bound
  // again is NULL.
  void Reset() {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
  }
  std::int64_t Integer(int column) const { return sqlite3_column_int64(m_statement, column); }
  bool IsNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
  // The column's bytes, valid until the next step.
  std::string_view View(int column) const {
    // The pointer is asked for before the size, so that the size belongs to the form the pointer
    // refers to. SQLite gives a null pointer for NULL and for a blob of zero bytes alike; both
    // read as empty here, and only IsNull tells them apart.
    const void* bytes = sqlite3_column_blob(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    return bytes == nullptr ? std::string_view()
                            : std::string_view(static_cast<const char*>(bytes), size);
  }
  // Copies the bytes, for values that must outlast the next step or the statement itself.
  std::string Text(int column) const {
    const void* bytes = sqlite3_column_blob(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    return bytes == nullptr ? std::string() : std::string(static_cast<const char*>(bytes), size);
  }

 private:
  void Check(int result) const {
    if (result == SQLITE_OK) return;
    const StoreError::Kind kind = KindOf(result);
    throw StoreError(kind, Describe(m_path, kind, sqlite3_errmsg(m_db)));
  }
  sqlite3* m_db;
  const std::string& m_path;
  sqlite3_stmt* m_statement = nullptr;
};

// For SQL without parameters or rows to read. sqlite3_exec runs the statements of the text in turn
// and stops at the first failure; those before it stand unless a transaction around them is rolled
// back.
void Execute(sqlite3* db, const std::string& path, const char* sql) {
  char* message = nullptr;
  const int result = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (result == SQLITE_OK) return;
  // The message can be null and belongs to SQLite's allocator, so it is copied first and freed
  // before the throw leaves the function.
  const std::string detail = message != nullptr ? message : sqlite3_errstr(result);
  sqlite3_free(message);
  const StoreError::Kind kind = KindOf(result);
  throw StoreError(kind, Describe(path, kind, detail));
}

// A write transaction, taken at once so that a second writer waits at its start;
// inside one already begun it is a part of that one.
class Transaction {
 public:
  // Autocommit is off while a transaction is open, so m_owner is true only for the outermost
  // object. If BEGIN fails, the constructor throws and the destructor never runs, so no ROLLBACK
  // is sent for a transaction that did not start.
  Transaction(sqlite3* db, const std::string& path)
      : m_db(db), m_path(path), m_owner(sqlite3_get_autocommit(db) != 0) {
    if (m_owner) Execute(db, path, "BEGIN IMMEDIATE");
  }
  ~Transaction() {
    // Reached without Commit, or after a COMMIT that threw, as m_done is set only afterwards. The
    // result is ignored because a destructor must not throw, and SQLite may already have rolled
    // back by itself.
    if (m_owner && !m_done) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // An inner object writes nothing to disk here: its changes last only if the outermost one
  // commits.
  void Commit() {
    if (m_owner) Execute(m_db, m_path, "COMMIT");
    m_done = true;
  }

 private:
  sqlite3* m_db;
  const std::string& m_path;
  bool m_owner;
  bool m_done = false;
};

// The feed's row, made where another copy of the program dropped it meanwhile.
std::int64_t FeedId(sqlite3* db, const std::string& path, const std::string& address, Seconds now) {
  // For a known address the insert is ignored and its fetched_at stays. A new row gets now as
  // fetched_at, so that Prune does not take it at once, and has no copy yet.
  Statement add(db, path, "INSERT OR IGNORE INTO feed (address, fetched_at) VALUES (?, ?)");
  add.Bind(1, address).Bind(2, now);
  add.Step();
  // The id is looked up because an ignored insert does not set SQLite's last inserted row id.
  Statement find(db, path, "SELECT id FROM feed WHERE address = ?");
  find.Bind(1, address);
  if (!find.Step()) throw StoreError(StoreError::Kind::Unusable, "No feed " + address + " stored");
  return find.Integer(0);
}

// The keys of a listing, each with its first place in it.
using ListedKeys = std::unordered_map<std::string_view, std::size_t>;

// SQLite calls this for each row the UPDATE in SeeItems examines. The user data is the ListedKeys
// given at registration, and the comparison is byte for byte. An empty key may arrive as a null
// pointer, hence the replacement by "".
void IsListed(sqlite3_context* context, int, sqlite3_value** arguments) {
  const auto* listed = static_cast<const ListedKeys*>(sqlite3_user_data(context));
  const auto* bytes = static_cast<const char*>(sqlite3_value_blob(arguments[0]));
  const std::string_view key(bytes == nullptr ? "" : bytes,
                             static_cast<std::size_t>(sqlite3_value_bytes(arguments[0])));
  sqlite3_result_int(context, listed->contains(key) ? 1 : 0);
}

// rezi_listed(key), true for the keys of a listing, for as long as it lives.
class ListedFunction {
 public:
  // Only the address of the listing is registered, so the map must outlive this object.
  // SQLITE_DIRECTONLY keeps the function out of triggers and views stored in the database file.
  ListedFunction(sqlite3* db, const std::string& path, const ListedKeys& listed) : m_db(db) {
    const int result = sqlite3_create_function_v2(
        db, "rezi_listed", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, const_cast<ListedKeys*>(&listed),
        &IsListed, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) {
      const StoreError::Kind kind = KindOf(result);
      throw StoreError(kind, Describe(path, kind, sqlite3_errmsg(db)));
    }
  }
  // Passing no callbacks removes the function. Statements that use it have to be finalized first,
  // as SQLite will not change a function while statements are running.
  ~ListedFunction() {
    sqlite3_create_function_v2(m_db, "rezi_listed", 1, SQLITE_UTF8, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
  }
  ListedFunction(const ListedFunction&) = delete;
  ListedFunction& operator=(const ListedFunction&) = delete;

 private:
  sqlite3* m_db;
};

// Moves the damaged store and its log aside, never removing a byte of them.
std::string SetAside(const std::string& path, Seconds now) {
  // Tries the plain name first, then the suffixes -1 to -99. An empty result means that no name
  // was free or that the rename failed.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string aside = SetAsideName(path, now, attempt);
    struct stat info = {};
    // lstat does not follow links, so even a dangling link counts as a taken name and is not
    // overwritten.
    if (::lstat(aside.c_str(), &info) == 0) continue;
    if (::rename(path.c_str(), aside.c_str()) != 0) return {};
    // The log files get the same new base name, so the set-aside database still finds its log.
    // Either may be absent, so failures are ignored.
    for (const char* suffix : {"-wal", "-shm"})
      ::rename((path + suffix).c_str(), (aside + suffix).c_str());
    return aside;
  }
  return {};
}

}  // namespace

ReadingStore::ReadingStore(std::string path, sqlite3* db) : m_path(std::move(path)), m_db(db) {}

// The close accepts a null handle, which matters where Open failed before SQLite could allocate
// one.
ReadingStore::~ReadingStore() { sqlite3_close_v2(m_db); }

std::unique_ptr<ReadingStore> ReadingStore::Open(const std::string& folder, Seconds now) {
  const std::string path = common::ProgramFilePath(folder, FileName);
  // Made readable by the user alone before SQLite sees it; its log files take its mode.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    throw StoreError(StoreError::Kind::Unusable,
                     Describe(path, StoreError::Kind::Unusable, std::strerror(errno)));
  ::close(fd);
  // The descriptor above is closed before SQLite opens the file, because closing any descriptor of
  // a file drops the process's POSIX locks on it.
  sqlite3* db = nullptr;
  // SQLITE_OPEN_CREATE is not needed: the file exists by now, and SQLite takes an empty file as an
  // empty database with user_version 0.
  const int opened =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // Takes the handle before the result is looked at, since a failed open can still return a handle
  // that must be closed.
  std::unique_ptr<ReadingStore> store(new ReadingStore(path, db));
  try {
    if (opened != SQLITE_OK) {
      const StoreError::Kind kind = KindOf(opened);
      throw StoreError(kind, Describe(path, kind, sqlite3_errstr(opened)));
    }
    sqlite3_busy_timeout(db, BusyMilliseconds);
    sqlite3_extended_result_codes(db, 1);
    // These stand outside the transaction because SQLite cannot switch to WAL, and ignores
    // foreign_keys, inside one. Foreign keys are off by default and set per connection; without
    // them ON DELETE CASCADE would do nothing.
    Execute(db, path,
            "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
            " PRAGMA foreign_keys = ON;");
    // The version is read and the schema changed under one write lock, so two copies starting
    // together cannot both migrate: the second waits, then finds the finished version. A failed
    // step rolls back all of them.
    Transaction transaction(db, path);
    {
      // The check ends at its first finding and gives the single row "ok" when there is none. The
      // inner scope finalizes the statement before the schema is changed.
      Statement check(db, path, "PRAGMA quick_check(1)");
      if (check.Step() && check.Text(0) != "ok")
        throw StoreError(StoreError::Kind::Damaged,
                         Describe(path, StoreError::Kind::Damaged, check.Text(0)));
    }
    Statement version(db, path, "PRAGMA user_version");
    const std::int64_t found = version.Step() ? version.Integer(0) : 0;
    // Ends the read, so that it is not still running while the steps below alter the tables.
    version.Reset();
    if (found > SchemaVersion || found < 0)
      throw StoreError(
          StoreError::Kind::Unusable,
          Describe(path, StoreError::Kind::Unusable,
                   "written by a newer version of the program, schema " + std::to_string(found)));
    // Version 0 runs steps 0 and 1, version 1 runs only step 1, and version 2 runs none. A new
    // step goes at the end of SchemaSteps together with a higher SchemaVersion; changing an old
    // step would not reach stores already past it.
    for (std::int64_t step = found; step < SchemaVersion; ++step)
      Execute(db, path, SchemaSteps[static_cast<std::size_t>(step)]);
    if (found != SchemaVersion) {
      const std::string setVersion = "PRAGMA user_version = " + std::to_string(SchemaVersion);
      Execute(db, path, setVersion.c_str());
    }
    transaction.Commit();
  } catch (const StoreError& failure) {
    // A locked or otherwise unusable store may be sound, so its file stays where it is.
    if (failure.kind() != StoreError::Kind::Damaged) throw;
    // Closes the connection before the files are renamed, so that SQLite does not go on working
    // with them under their new names. The transaction and statements are already gone, as they
    // were local to the try block.
    store.reset();
    const std::string aside = SetAside(path, now);
    throw StoreError(StoreError::Kind::Damaged,
                     std::string(failure.what()) +
                         (aside.empty() ? "; it could not be set aside, and stays as it is"
                                        : "; it was set aside as " + aside +
                                              ", and a new one is made at the next start"));
  }
  store->Prune(now);
  return store;
}

std::optional<FeedRecord> ReadingStore::Feed(const std::string& address) {
  return FindFeed(address, true);
}

std::optional<FeedRecord> ReadingStore::FeedFacts(const std::string& address) {
  return FindFeed(address, false);
}

// An address without a row gives nullopt. A row made by FeedId alone gives a record without a
// copy, so a record does not prove that a response was ever saved.
std::optional<FeedRecord> ReadingStore::FindFeed(const std::string& address, bool withCopy) {
  // Without the copy, its bytes and the columns stored after them are never walked to.
  Statement find(m_db, m_path,
                 withCopy ? "SELECT etag, last_modified, fetched_at, copy, copy_address,"
                            " copy_charset FROM feed WHERE address = ?"
                          : "SELECT etag, last_modified, fetched_at, length(copy) FROM feed"
                            " WHERE address = ?");
  find.Bind(1, address);
  if (!find.Step()) return std::nullopt;
  FeedRecord record;
  record.etag = find.Text(0);
  record.lastModified = find.Text(1);
  record.fetchedAt = find.Integer(2);
  // Column 3 is NULL exactly when no copy is stored, in both queries, as length(NULL) is NULL.
  // Without withCopy an empty string stands for a copy that exists.
  if (!find.IsNull(3)) record.copy = withCopy ? find.Text(3) : std::string();
  if (!withCopy) return record;
  record.copyAddress = find.Text(4);
  record.copyCharset = find.Text(5);
  return record;
}

// The upsert changes the row in place and keeps its id. Replacing the row would delete the old
// one, and the cascade would take the feed's items with it.
void ReadingStore::SaveFetch(const std::string& address, const FeedRecord& record) {
  Statement save(m_db, m_path,
                 "INSERT INTO feed (address, etag, last_modified, fetched_at, copy, copy_address,"
                 " copy_charset) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"
                 " ON CONFLICT (address) DO UPDATE SET etag = ?2, last_modified = ?3,"
                 " fetched_at = ?4, copy = ?5, copy_address = ?6, copy_charset = ?7");
  save.Bind(1, address)
      .Bind(2, record.etag)
      .Bind(3, record.lastModified)
      .Bind(4, record.fetchedAt)
      .BindBlob(5, record.copy)
      .Bind(6, record.copyAddress)
      .Bind(7, record.copyCharset);
  save.Step();
}

void ReadingStore::SaveNotModified(const std::string& address, const std::string& etag,
                                   const std::string& lastModified, Seconds fetchedAt) {
  // An address without a row matches nothing, and the call then stores nothing and reports no
  // error.
  Statement save(m_db, m_path,
                 "UPDATE feed SET fetched_at = ?2,"
                 " etag = CASE WHEN ?3 = '' THEN etag ELSE ?3 END,"
                 " last_modified = CASE WHEN ?4 = '' THEN last_modified ELSE ?4 END"
                 " WHERE address = ?1");
  save.Bind(1, address).Bind(2, fetchedAt).Bind(3, etag).Bind(4, lastModified);
  save.Step();
}

// Store calls made by work open a Transaction of their own, which joins this one. An exception
// from work skips Commit, and the destructor rolls everything back.
void ReadingStore::Write(const std::function<void()>& work) {
  Transaction transaction(m_db, m_path);
  work();
  transaction.Commit();
}

std::vector<ItemState> ReadingStore::ItemStates(const std::string& address,
                                                const std::vector<std::string>& keys) {
  // The map holds views into keys, which must not change while it is in use. emplace does not
  // overwrite, so a repeated key keeps its first place: for {"a", "b", "a"} the map holds a at 0
  // and b at 1.
  ListedKeys listed;
  listed.reserve(keys.size());
  for (std::size_t at = 0; at < keys.size(); ++at) listed.emplace(keys[at], at);
  // Each key starts as new and unopened, and a stored row corrects that. For an unknown address
  // the subquery gives NULL, no row matches, and all first places stay new.
  std::vector<ItemState> states(keys.size(), ItemState{true, false});
  // One pass over the feed's rows in place of a search for each key.
  Statement find(m_db, m_path,
                 "SELECT item_key, opened FROM item WHERE"
                 " feed_id = (SELECT id FROM feed WHERE address = ?1)");
  find.Bind(1, address);
  while (find.Step()) {
    // The view is used before the next Step makes it invalid, which spares a string for each row.
    const auto found = listed.find(find.View(0));
    if (found != listed.end()) states[found->second] = {false, find.Integer(1) != 0};
  }
  for (std::size_t at = 0; at < keys.size(); ++at) {
    const std::size_t first = listed.find(keys[at])->second;
    // A key listed twice was seen at its first place.
    if (first != at) states[at] = {false, states[first].opened};
  }
  return states;
}

std::vector<ItemState> ReadingStore::SeeItems(const std::string& address,
                                              const std::vector<std::string>& keys, Seconds now) {
  // Covers the reading and the writing, so no other copy of the program can add the same items in
  // between and make the plain INSERT below fail.
  Transaction transaction(m_db, m_path);
  const std::int64_t feed = FeedId(m_db, m_path, address, now);
  // Read before the inserts, which would otherwise make each new item look known.
  std::vector<ItemState> states = ItemStates(address, keys);
  {
    ListedKeys listed;
    listed.reserve(keys.size());
    for (std::size_t at = 0; at < keys.size(); ++at) listed.emplace(keys[at], at);
    // Declared before the statement that uses it, so the statement is finalized first when the
    // scope ends.
    const ListedFunction function(m_db, m_path, listed);
    Statement seen(m_db, m_path,
                   "UPDATE item SET last_seen = ?1 WHERE feed_id = ?2 AND rezi_listed(item_key)");
    seen.Bind(1, now).Bind(2, feed);
    seen.Step();
  }
  Statement add(m_db, m_path,
                "INSERT INTO item (feed_id, item_key, first_seen, last_seen, opened)"
                " VALUES (?1, ?2, ?3, ?3, 0)");
  for (std::size_t at = 0; at < keys.size(); ++at) {
    // Repeated keys are not new at their later places, so each missing key is inserted once: for
    // {"a", "b", "a"} in an empty feed, places 0 and 1 are inserted and place 2 is skipped.
    if (!states[at].isNew) continue;
    add.Bind(1, feed).Bind(2, keys[at]).Bind(3, now);
    add.Step();
    add.Reset();
  }
  transaction.Commit();
  return states;
}

void ReadingStore::SetOpened(const std::string& address, const std::vector<std::string>& keys,
                             bool opened, Seconds now) {
  Transaction transaction(m_db, m_path);
  const std::int64_t feed = FeedId(m_db, m_path, address, now);
  // On a known item only opened changes; last_seen stays, so opening an item does not lengthen its
  // life. An unknown key is stored with now for both times, and a later SeeItems reports it as
  // already known.
  Statement mark(m_db, m_path,
                 "INSERT INTO item (feed_id, item_key, first_seen, last_seen, opened)"
                 " VALUES (?1, ?2, ?3, ?3, ?4)"
                 " ON CONFLICT (feed_id, item_key) DO UPDATE SET opened = ?4");
  for (const std::string& key : keys) {
    mark.Bind(1, feed).Bind(2, key).Bind(3, now).Bind(4, std::int64_t{opened ? 1 : 0});
    mark.Step();
    mark.Reset();
  }
  transaction.Commit();
}

void ReadingStore::Prune(Seconds now) {
  Transaction transaction(m_db, m_path);
  // The comparison is strict: an item last seen exactly 90 days ago stays. One that was dropped
  // and is listed again counts as new.
  Statement items(m_db, m_path, "DELETE FROM item WHERE last_seen < ?");
  items.Bind(1, now - ItemLifetime);
  items.Step();
  // Runs before the feeds are deleted, because the subquery finds their ids only while the rows
  // exist.
  Statement feedItems(
      m_db, m_path, "DELETE FROM item WHERE feed_id IN (SELECT id FROM feed WHERE fetched_at < ?)");
  feedItems.Bind(1, now - FeedLifetime);
  feedItems.Step();
  Statement feeds(m_db, m_path, "DELETE FROM feed WHERE fetched_at < ?");
  feeds.Bind(1, now - FeedLifetime);
  feeds.Step();
  transaction.Commit();
}

std::string SetAsideName(const std::string& path, Seconds now, int attempt) {
  const std::time_t when = static_cast<std::time_t>(now);
  std::tm local = {};
  localtime_r(&when, &local);
  char date[16] = {};
  // tm_year counts from 1900 and tm_mon from 0, so 127 and 0 give 2027-01. The date is that of the
  // local time zone.
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  // Attempt 0 gives a name such as reading.db.damaged-2027-01-04, and attempt 1 adds "-1" to it.
  return path + ".damaged-" + date + (attempt > 0 ? "-" + std::to_string(attempt) : "");
}

std::string FetchedAtText(Seconds when) {
  static constexpr std::array<const char*, 12> Months = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  const std::time_t moment = static_cast<std::time_t>(when);
  std::tm local = {};
  localtime_r(&moment, &local);
  char text[64] = {};
  // The month comes from the table and not from strftime, so it is English in any locale. The day
  // has no leading zero, but the time does: 09:05.
  std::snprintf(text, sizeof text, "%d %s %d, %02d:%02d", local.tm_mday,
                Months[static_cast<std::size_t>(local.tm_mon) % 12], local.tm_year + 1900,
                local.tm_hour, local.tm_min);
  return text;
}

}  // namespace store

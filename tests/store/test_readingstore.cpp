// SPDX-License-Identifier: MIT
#include "store/readingstore.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feeds/ruvofeed.h"
#include "store/itemkey.h"
#include "tests/support/testfolder.h"

namespace {

namespace fs = std::filesystem;
using store::ReadingStore;
using store::StoreError;

// The store is told the time with each call, so tests age it by adding to this value and need not
// wait.
constexpr store::Seconds Start = 1'800'000'000;

using Db = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

// Reaches the file through SQLite alone, past ReadingStore. SQLite also creates a missing file,
// which the tests of older and newer versions rely on. A handle is handed out even when opening
// fails, so it is owned in either case.
Db Raw(const fs::path& file) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  return Db(db, &sqlite3_close);
}

// Returns the first column of each row as text. SQLite converts integers, so a user_version of 2
// compares as "2", and a null becomes an empty string.
std::vector<std::string> Column(sqlite3* db, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3_stmt* statement = nullptr;
  // If this fails, the statement stays null: the step below then returns no row, and finalizing
  // null does nothing.
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(statement, 0);
    rows.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
  }
  sqlite3_finalize(statement);
  return rows;
}

// Binary mode keeps the bytes unaltered for comparison. A file that cannot be opened gives an
// empty string.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The copy's address differs from the addresses the tests save feeds under, so mixing up the two
// would show.
store::FeedRecord Fetched(store::Seconds when, std::string copy = "<rss/>") {
  store::FeedRecord record;
  record.etag = "\"e1\"";
  record.lastModified = "Mon, 04 Jan 2027 10:00:00 GMT";
  record.fetchedAt = when;
  record.copyAddress = "http://example.org/feed";
  record.copy = std::move(copy);
  return record;
}

TEST(ReadingStore, schemaIsVersionedInWriteAheadModeAndPrivate) {
  const fs::path folder = testsupport::FreshTestFolder("store");
  // The returned store is dropped at once, so the file is closed before it is examined.
  ReadingStore::Open(folder, Start);
  const fs::path file = folder / ReadingStore::FileName;
  struct stat info = {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask leaves the permission bits: read and write for the owner, nothing for group and
  // others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const Db db = Raw(file);
  EXPECT_EQ(Column(db.get(), "PRAGMA user_version"), std::vector<std::string>{"2"});
  // Write-ahead mode is recorded in the file itself, so a plain connection sees it too.
  EXPECT_EQ(Column(db.get(), "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  // Names are compared in table order, so a moved column fails here as well as a missing one.
  EXPECT_EQ(Column(db.get(), "SELECT name FROM pragma_table_info('feed')"),
            (std::vector<std::string>{"id", "address", "etag", "last_modified", "fetched_at",
                                      "copy", "copy_address", "copy_charset"}));
  EXPECT_EQ(Column(db.get(), "SELECT name FROM pragma_table_info('item')"),
            (std::vector<std::string>{"feed_id", "item_key", "first_seen", "last_seen", "opened"}));
}

TEST(ReadingStore, keepsAFetchAndItsItemsAcrossOpenings) {
  const fs::path folder = testsupport::FreshTestFolder("store");
  {
    auto opened = ReadingStore::Open(folder, Start);
    // The length is given because a plain literal would end at the nul: 5 + 1 + 8 = 14 bytes.
    opened->SaveFetch("http://a/feed", Fetched(Start, std::string("bytes\0with nul", 14)));
    // SeeItems both reports and records: a key is new the first time it is passed and known from
    // then on.
    const auto first = opened->SeeItems("http://a/feed", {"id 1", "id 2"}, Start);
    EXPECT_TRUE(first[0].isNew && first[1].isNew);
    opened->SetOpened("http://a/feed", {"id 2"}, true, Start);
  }
  // The first store was closed with its block, so what follows is read back from the file.
  auto opened = ReadingStore::Open(folder, Start + 60);
  const auto record = opened->Feed("http://a/feed");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->etag, "\"e1\"");
  EXPECT_EQ(record->lastModified, "Mon, 04 Jan 2027 10:00:00 GMT");
  EXPECT_EQ(record->copy, std::string("bytes\0with nul", 14));
  EXPECT_EQ(record->copyAddress, "http://example.org/feed");
  // The unknown key stands between two known ones, so the answers must follow the order of the
  // keys passed: known, new, known and opened.
  const auto again = opened->SeeItems("http://a/feed", {"id 1", "id 3", "id 2"}, Start + 60);
  EXPECT_FALSE(again[0].isNew || again[0].opened);
  EXPECT_TRUE(again[1].isNew && !again[1].opened);
  EXPECT_TRUE(!again[2].isNew && again[2].opened);
  // An empty validator keeps the stored one, so the tag stays "e1", while the date given replaces
  // the old one. The time moves on and the copy is untouched.
  opened->SaveNotModified("http://a/feed", "", "Tue, 05 Jan 2027 10:00:00 GMT", Start + 120);
  const auto after304 = opened->Feed("http://a/feed");
  EXPECT_EQ(after304->etag, "\"e1\"");
  EXPECT_EQ(after304->lastModified, "Tue, 05 Jan 2027 10:00:00 GMT");
  EXPECT_EQ(after304->fetchedAt, Start + 120);
  EXPECT_EQ(after304->copy, record->copy);
  EXPECT_FALSE(opened->Feed("http://b/feed"));
}

TEST(ReadingStore, migratesAStoreOfTheFirstVersion) {
  const fs::path folder = testsupport::FreshTestFolder("store");
  {
    // A store as the first version wrote it.
    const Db db = Raw(folder / ReadingStore::FileName);
    // This schema lacks copy_address and copy_charset. The item refers to feed 7, so the read mark
    // survives only if the two rows still belong together after the migration.
    ASSERT_EQ(sqlite3_exec(db.get(),
                           "PRAGMA journal_mode = WAL;"
                           "CREATE TABLE feed (id INTEGER PRIMARY KEY, address TEXT NOT NULL "
                           "UNIQUE, etag TEXT NOT NULL DEFAULT '', last_modified TEXT NOT NULL "
                           "DEFAULT '', fetched_at INTEGER NOT NULL, copy BLOB);"
                           "CREATE TABLE item (feed_id INTEGER NOT NULL REFERENCES feed(id) ON "
                           "DELETE CASCADE, item_key TEXT NOT NULL, first_seen INTEGER NOT NULL, "
                           "last_seen INTEGER NOT NULL, opened INTEGER NOT NULL DEFAULT 0, "
                           "PRIMARY KEY (feed_id, item_key)) WITHOUT ROWID;"
                           "CREATE INDEX item_last_seen ON item(last_seen);"
                           "INSERT INTO feed VALUES (7, 'http://a/feed', '\"v\"', '', 1800000000, "
                           "'<rss/>');"
                           "INSERT INTO item VALUES (7, 'id read', 1800000000, 1800000000, 1);"
                           "PRAGMA user_version = 1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  // Opening does the migration; no separate call is needed.
  auto opened = ReadingStore::Open(folder, Start + 10);
  const auto record = opened->Feed("http://a/feed");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->etag, "\"v\"");
  EXPECT_EQ(record->copy, "<rss/>");
  // The old row had no such column, so it reads as empty.
  EXPECT_EQ(record->copyAddress, "");
  const auto states = opened->SeeItems("http://a/feed", {"id read"}, Start + 10);
  EXPECT_TRUE(!states[0].isNew && states[0].opened);
  // The temporary connection lives until the whole expression is done, so it is still open while
  // Column uses it. It can read beside the open store.
  EXPECT_EQ(Column(Raw(folder / ReadingStore::FileName).get(), "PRAGMA user_version"),
            std::vector<std::string>{"2"});
}

TEST(ReadingStore, refusesAStoreOfANewerVersionAndLeavesIt) {
  const fs::path folder = testsupport::FreshTestFolder("store");
  // Setting the version is enough to write a database file; it needs no tables.
  ASSERT_EQ(sqlite3_exec(Raw(folder / ReadingStore::FileName).get(), "PRAGMA user_version = 9",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  try {
    ReadingStore::Open(folder, Start);
    FAIL() << "a newer store opened";
  } catch (const StoreError& e) {
    // A newer store is unusable but not damaged, so it must stay under its own name and not be set
    // aside.
    EXPECT_EQ(e.kind(), StoreError::Kind::Unusable);
    EXPECT_NE(std::string(e.what()).find("newer version"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::exists(folder / ReadingStore::FileName));
}

// Times are counted from Start. "gone" is seen on days 0 and 90, "kept" on days 0 and 2. The feed
// that holds them is fetched again on day 90, the old feed only on day 0.
TEST(ReadingStore, forgetsItemsUnseenForNinetyDaysAndFeedsUnfetchedForAYear) {
  const fs::path folder = testsupport::FreshTestFolder("store");
  {
    auto opened = ReadingStore::Open(folder, Start);
    opened->SaveFetch("http://a/feed", Fetched(Start));
    opened->SeeItems("http://a/feed", {"gone", "kept"}, Start);
    opened->SetOpened("http://a/feed", {"gone", "kept"}, true, Start);
    // Moves the last sighting of "kept" to day 2 and leaves that of "gone" at day 0.
    opened->SeeItems("http://a/feed", {"kept"}, Start + 2 * store::Day);
    opened->SaveFetch("http://old/feed", Fetched(Start));
  }
  {
    // Day 90 after the last sighting of "gone" is still within the bound.
    auto opened = ReadingStore::Open(folder, Start + store::ItemLifetime);
    opened->SaveFetch("http://a/feed", Fetched(Start + store::ItemLifetime));
    // The read mark is still there on day 90, and this sighting starts the item's lifetime anew.
    EXPECT_TRUE(opened->SeeItems("http://a/feed", {"gone"}, Start + store::ItemLifetime)[0].opened);
  }
  // Day 93 is 91 days after the last sighting of "kept", one past the bound, so opening the store
  // forgets it. SeeItems below is given Start, so it is the time of this opening that aged the
  // item.
  auto opened = ReadingStore::Open(folder, Start + store::ItemLifetime + 3 * store::Day);
  const auto states = opened->SeeItems("http://a/feed", {"kept"}, Start);
  EXPECT_TRUE(states[0].isNew) << "an item unseen for 91 days is forgotten";
  EXPECT_TRUE(opened->Feed("http://old/feed"));
  // One second more than the lifetime after the feed's only fetch at Start.
  opened->Prune(Start + store::FeedLifetime + 1);
  EXPECT_FALSE(opened->Feed("http://old/feed"));
}

TEST(ReadingStore, setsADamagedFileAsideAndMakesANewOneNextTime) {
  struct Case {
    const char* name;
    bool startsAsStore;
  };
  for (const Case& c : {Case{"no database at all", false}, Case{"broken pages", true}}) {
    SCOPED_TRACE(c.name);
    const fs::path folder = testsupport::FreshTestFolder("store");
    const fs::path file = folder / ReadingStore::FileName;
    if (c.startsAsStore) {
      // This store must close before the damage is done: closing the last connection moves the
      // write-ahead log into the database file, so no intact pages remain in a log.
      auto opened = ReadingStore::Open(folder, Start);
      // Fifty copies of 3000 bytes make about 150,000 bytes, well past the stretch overwritten
      // below.
      for (int i = 0; i < 50; ++i)
        opened->SaveFetch("http://a/" + std::to_string(i), Fetched(Start, std::string(3000, 'x')));
    }
    // The file must exist first, since a stream opened for both reading and writing does not
    // create one.
    if (!c.startsAsStore) std::ofstream(file, std::ios::binary) << "SQLite? No, a note.\n";
    {
      std::fstream damage(file, std::ios::in | std::ios::out | std::ios::binary);
      // Starting at 4096 spares the header, so the file still passes for a database, and bytes
      // 4096 to 12287 are junk. The other case is overwritten from its first byte.
      damage.seekp(c.startsAsStore ? 4096 : 0);
      const std::string junk(c.startsAsStore ? 8192 : 5000, '\x55');
      damage.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    // Read after the block above has closed the stream, so the junk is on disk.
    const std::string damaged = ReadAll(file);
    try {
      ReadingStore::Open(folder, Start);
      FAIL() << "a damaged store opened";
    } catch (const StoreError& e) {
      EXPECT_EQ(e.kind(), StoreError::Kind::Damaged) << e.what();
      EXPECT_NE(std::string(e.what()).find("set aside as"), std::string::npos) << e.what();
    }
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(folder)) {
      // The whole name must match, so a file with a further suffix is not counted; the date is
      // checked only for its shape.
      if (std::regex_match(entry.path().filename().string(),
                           std::regex(R"(reading\.db\.damaged-\d{4}-\d\d-\d\d)")))
        aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    // Setting aside keeps the bytes exactly as they were found.
    EXPECT_EQ(ReadAll(aside[0]), damaged);
    // The failed opening moved the file away, so this one finds none and starts an empty store.
    auto fresh = ReadingStore::Open(folder, Start);
    EXPECT_FALSE(fresh->Feed("http://a/1"));
  }
}

TEST(ReadingStore, isLockedWhileAnotherProgramHoldsItAndFreeAfter) {
  const fs::path folder = testsupport::FreshTestFolder("store");
  ReadingStore::Open(folder, Start);
  const Db holder = Raw(folder / ReadingStore::FileName);
  // Takes the write lock at once, without waiting for a first write. The holder keeps it until its
  // COMMIT below.
  ASSERT_EQ(sqlite3_exec(holder.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  try {
    ReadingStore::Open(folder, Start);
    FAIL() << "a locked store opened";
  } catch (const StoreError& e) {
    // A lock must not pass for damage, or a store in use would be set aside; the same file opens
    // again after the commit.
    EXPECT_EQ(e.kind(), StoreError::Kind::Locked) << e.what();
  }
  ASSERT_EQ(sqlite3_exec(holder.get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_NO_THROW(ReadingStore::Open(folder, Start));
  EXPECT_TRUE(fs::exists(folder / ReadingStore::FileName));
}

TEST(ReadingStore, twoProcessesUseItAtOnce) {
  const fs::path folder = testsupport::FreshTestFolder("store");
  // Made and closed before the fork, because an SQLite connection must not be carried into a child
  // process.
  ReadingStore::Open(folder, Start);
  constexpr int Rounds = 40;
  std::vector<pid_t> children;
  for (const char* feed : {"http://one/feed", "http://two/feed"}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A child's failed expectations would not reach the parent, so it reports by exit status: 0
      // for success, 2 for a key that was already known, 1 for an exception. It leaves by _exit,
      // so it never returns into the test runner.
      int status = 0;
      try {
        auto opened = ReadingStore::Open(folder, Start);
        for (int round = 0; round < Rounds; ++round) {
          opened->SaveFetch(feed, Fetched(Start + round));
          const std::string key = "id " + std::to_string(round);
          // Each process writes its own feed, so each key must be new in its round. A failure is
          // noted and the rounds go on.
          if (!opened->SeeItems(feed, {key}, Start + round)[0].isNew) status = 2;
          opened->SetOpened(feed, {key}, true, Start + round);
        }
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status and fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  auto opened = ReadingStore::Open(folder, Start + Rounds);
  for (const char* feed : {"http://one/feed", "http://two/feed"}) {
    // The first and last keys of the 40 rounds; "id 39" has to change along with Rounds.
    const auto states = opened->SeeItems(feed, {"id 0", "id 39"}, Start + Rounds);
    EXPECT_TRUE(states[0].opened && states[1].opened) << feed;
  }
}

// The keys of a feed's items, read with the listing's own rules.
std::vector<std::string> KeysOf(const std::string& xml) {
  // The keys are strings of their own, so they outlive the parsed document, which goes at the end
  // of this statement.
  return store::ItemKeys(feeds::ParseRuvoDocument(xml, "http://example.org/feed")->listed);
}

std::string Rss(const std::string& items) {
  return "<rss version='2.0'><channel><title>T</title>" + items + "</channel></rss>";
}

TEST(ItemKeys, followAnItemFromOneFetchToTheNext) {
  struct Case {
    const char* name;
    std::string before, after;
    bool same;
  };
  // Each case holds one item as fetched twice, and says whether both count as the same item. In
  // the first, " g1 " and "g1" must match, so blanks around a guid do not matter.
  const Case cases[] = {
      {"a guid outlasts a changed link and title",
       Rss("<item><title>A</title><link>http://x/1</link><guid> g1 </guid></item>"),
       Rss("<item><title>A2</title><link>http://x/1?moved</link><guid>g1</guid></item>"), true},
      {"an Atom id outlasts a changed link",
       "<feed xmlns='http://www.w3.org/2005/Atom'><entry><title>A</title><id>urn:1</id>"
       "<link href='http://x/1'/></entry></feed>",
       "<feed xmlns='http://www.w3.org/2005/Atom'><entry><title>A</title><id>urn:1</id>"
       "<link href='http://x/2'/></entry></feed>",
       true},
      {"without a guid the link names the item",
       Rss("<item><title>A</title><link>http://x/1</link></item>"),
       Rss("<item><title>Retitled</title><link>http://x/1</link></item>"), true},
      {"without a guid a changed link is a new item",
       Rss("<item><title>A</title><link>http://x/1</link></item>"),
       Rss("<item><title>A</title><link>http://x/2</link></item>"), false},
      {"without guid and link, title and date",
       Rss("<item><title>A</title><pubDate>Mon, 04 Jan 2027</pubDate></item>"),
       Rss("<item><title>A</title><pubDate>Tue, 05 Jan 2027</pubDate></item>"), false},
      {"a guid is no link of the same text",
       Rss("<item><title>A</title><guid>http://x/1</guid></item>"),
       Rss("<item><title>A</title><link>http://x/1</link></item>"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = KeysOf(c.before), after = KeysOf(c.after);
    // Both lists are indexed below, so a feed that parsed to nothing must stop the test here.
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(before[0] == after[0], c.same) << before[0] << " / " << after[0];
  }
}

TEST(ItemKeys, tellApartItemsThatShareAGuidAndBoundLongKeys) {
  const auto keys =
      KeysOf(Rss("<item><title>A</title><guid>same</guid></item>"
                 "<item><title>B</title><guid>same</guid></item>"
                 "<item><title>C</title><guid>same</guid></item>"));
  ASSERT_EQ(keys.size(), 3u);
  // One guid on three items must still give three keys, or opening one item would mark the others.
  EXPECT_NE(keys[0], keys[1]);
  EXPECT_NE(keys[1], keys[2]);
  // New titles leave the keys as they were, so it is not the titles that tell the three apart.
  EXPECT_EQ(keys, KeysOf(Rss("<item><title>A2</title><guid>same</guid></item>"
                             "<item><title>B2</title><guid>same</guid></item>"
                             "<item><title>C2</title><guid>same</guid></item>")));
  // The two links differ only in their last character, after more than 5000 equal ones. Cutting
  // them at 1024 would give one key for both, so the rest of the link has to count too.
  const std::string longLink = "http://x/" + std::string(5000, 'a');
  const auto bounded = KeysOf(Rss("<item><title>A</title><link>" + longLink +
                                  "1</link></item>"
                                  "<item><title>A</title><link>" +
                                  longLink + "2</link></item>"));
  EXPECT_LE(bounded[0].size(), 1024u);
  EXPECT_NE(bounded[0], bounded[1]);
}

}  // namespace

// SPDX-License-Identifier: MIT
#include "subscriptions/subscriptionedit.h"

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "subscriptions/addrefusal.h"
#include "subscriptions/subscriptiontext.h"
#include "tests/support/testfolder.h"

namespace {

using subscriptions::FindRecord;
using subscriptions::LocateSubscriptions;
using subscriptions::ParseSubscriptions;
using subscriptions::SubscriptionChanged;
using subscriptions::WithoutRecord;
using subscriptions::WithRecordRenamed;

// Tests edits of a single record in the subscription file's text, and the label suggested or the
// refusal given for a typed address. LocateSubscriptions or FindRecord gives a record's place,
// which WithoutRecord or WithRecordRenamed then takes together with the text. A place holds byte
// offsets, so it fits only the text it was found in. Both edits return new text, and the tests
// compare it byte for byte. Each table row holds one input with the results of both edits, which
// start from the same bytes and not from one another.
struct EditCase {
  const char* name;
  std::string before;
  // Counts records from 0, not lines: in the case with the comment line, position 1 is B, although
  // a comment, A and an empty line stand before it.
  std::size_t position;
  std::string removed;  // the bytes after removing the record at position
  std::string renamed;  // the bytes after renaming it to "New"
};

// Exact bytes: what an addition wrote before a record goes with it, every
// other byte (other records, their line ends, foreign lines) stays.
const EditCase EditCases[] = {
    {"CR LF as the program writes",
     "\r\n\r\nA:::::http://a\r\n\r\n\r\nB:::::http://b\r\n\r\n\r\nC:::::http://c\r\n", 1,
     "\r\n\r\nA:::::http://a\r\n\r\n\r\nC:::::http://c\r\n",
     "\r\n\r\nA:::::http://a\r\n\r\n\r\nNew:::::http://b\r\n\r\n\r\nC:::::http://c\r\n"},
    {"first record", "\r\n\r\nA:::::http://a\r\n\r\n\r\nB:::::http://b\r\n", 0,
     "\r\n\r\nB:::::http://b\r\n", "\r\n\r\nNew:::::http://a\r\n\r\n\r\nB:::::http://b\r\n"},
    {"LF from an editor", "A:::::http://a\nB:::::http://b\nC:::::http://c\n", 1,
     "A:::::http://a\nC:::::http://c\n", "A:::::http://a\nNew:::::http://b\nC:::::http://c\n"},
    {"lone CR", "A:::::http://a\rB:::::http://b\r", 0, "B:::::http://b\r",
     "New:::::http://a\rB:::::http://b\r"},
    {"mixed, with a comment line kept", "# mine\nA:::::http://a\r\n\r\nB:::::http://b\rtail", 1,
     "# mine\nA:::::http://a\r\ntail", "# mine\nA:::::http://a\r\n\r\nNew:::::http://b\rtail"},
    {"no last line end", "\r\n\r\nA:::::http://a\r\n\r\n\r\nB:::::http://b", 1,
     "\r\n\r\nA:::::http://a\r\n", "\r\n\r\nA:::::http://a\r\n\r\n\r\nNew:::::http://b"},
    {"only record", "\r\n\r\nA:::::http://a\r\n", 0, "", "\r\n\r\nNew:::::http://a\r\n"},
    {"more than two empty lines before", "A:::::u\r\n\r\n\r\n\r\nB:::::v\r\n", 1, "A:::::u\r\n\r\n",
     "A:::::u\r\n\r\n\r\n\r\nNew:::::v\r\n"},
    {"text after a second separator stays", "A:::::u:::::x\r\nB:::::v\r\n", 0, "B:::::v\r\n",
     "New:::::u:::::x\r\nB:::::v\r\n"},
    {"blanks around the label go, the URL's stay", "  A  :::::  u  \r\n", 0, "",
     "New:::::  u  \r\n"},
};

TEST(SubscriptionEdit, removesAndRenamesKeepingEveryOtherByte) {
  for (const EditCase& c : EditCases) {
    SCOPED_TRACE(c.name);
    const std::vector<subscriptions::RecordPlace> places = LocateSubscriptions(c.before);
    // Stops the test if fewer records were found than expected, because the index below would
    // otherwise run past the end.
    ASSERT_LT(c.position, places.size());
    // At most two empty lines go with the record, the number the program writes before one. With
    // three between A and B, removing B leaves "A:::::u", its line end and one empty line. With a
    // single one, as in the mixed case, just that one goes.
    EXPECT_EQ(WithoutRecord(c.before, places[c.position]), c.removed);
    // The new label replaces everything before the first separator, blanks included, and what
    // follows stays: "  A  :::::  u  " becomes "New:::::  u  ".
    EXPECT_EQ(WithRecordRenamed(c.before, places[c.position], "New"), c.renamed);
  }
}

// A line carried over in Windows-1252 keeps its code page where the new
// label has bytes in it, and turns whole into UTF-8 where it has not; either
// way it reads back as the new label and its old URL, and the other lines
// keep their bytes.
TEST(SubscriptionEdit, renamesAWindows1252LineSoThatItReadsBack) {
  // The lone byte E9 is not valid UTF-8, which is what makes the first line count as Windows-1252.
  const std::string before = "Caf\xE9:::::http://127.0.0.1/caf\xE9\r\nB:::::http://b\r\n";
  // One place serves all cases, since the text it belongs to is never changed.
  const auto place = LocateSubscriptions(before)[0];
  struct Case {
    std::string label;
    std::string bytes;
  };
  // The first label has its characters in Windows-1252 (E9 and 80), so the line keeps its code
  // page. The last has none there, so the whole line becomes UTF-8 and the URL's E9 turns into C3
  // A9. A line holding both encodings could not be read back right.
  const Case cases[] = {
      {"Th\xC3\xA9 \xE2\x82\xAC", "Th\xE9 \x80:::::http://127.0.0.1/caf\xE9\r\nB:::::http://b\r\n"},
      {"Plain", "Plain:::::http://127.0.0.1/caf\xE9\r\nB:::::http://b\r\n"},
      {"\xE6\x97\xA5\xE6\x9C\xAC",
       "\xE6\x97\xA5\xE6\x9C\xAC:::::http://127.0.0.1/caf\xC3\xA9\r\n"
       "B:::::http://b\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string after = WithRecordRenamed(before, place, c.label);
    EXPECT_EQ(after, c.bytes);
    // Parsing gives UTF-8 for either encoding, so the expected URL is the same in all three cases.
    EXPECT_EQ(ParseSubscriptions(after)[0],
              (subscriptions::SubscriptionRecord{c.label, "http://127.0.0.1/caf\xC3\xA9"}));
  }
}

TEST(SubscriptionEdit, editsOneRecordOfAHundredThousand) {
  std::string before;
  for (int i = 0; i < 100000; ++i)
    before +=
        "\r\n\r\nFeed " + std::to_string(i) + ":::::http://127.0.0.1/" + std::to_string(i) + "\r\n";
  // The block spans what one addition wrote: two empty lines, the record and its line end. The
  // colons after the number and the line end after the URL keep the search from stopping at
  // another record.
  const std::string block = "\r\n\r\nFeed 54321:::::http://127.0.0.1/54321\r\n";
  const std::size_t at = before.find(block);
  const auto place = FindRecord(before, 54321, {"Feed 54321", "http://127.0.0.1/54321"});
  std::string removed = before;
  removed.erase(at, block.size());
  EXPECT_EQ(WithoutRecord(before, place), removed);
  std::string renamed = before;
  // The offset 4 skips the two leading CR LF pairs, and 10 is the length of "Feed 54321".
  renamed.replace(at + 4, 10, "Renamed");
  EXPECT_EQ(WithRecordRenamed(before, place, "Renamed"), renamed);
}

TEST(SubscriptionEdit, refusesARecordThatMovedOrChanged) {
  const std::string text = "A:::::u\r\nB:::::v\r\n";
  // The first line is 9 bytes long (1 + 5 + 1 and CR LF), so B starts at offset 9.
  EXPECT_EQ(FindRecord(text, 1, {"B", "v"}).lineStart, 9u);
  EXPECT_THROW(FindRecord(text, 1, {"B", "w"}), SubscriptionChanged);
  // The record still exists at position 1, but it is not looked for elsewhere: a position past the
  // end counts as a change.
  EXPECT_THROW(FindRecord(text, 2, {"B", "v"}), SubscriptionChanged);
}

TEST(SubscriptionEdit, suggestsALabelFromTheAddress) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://www.Example.org/news.rss", "Example.org"},
      {"http://me:pw@blog.example:8080/feed?x=1", "blog.example:8080"},
      {"/home/me/feeds/sample-feed.xml", "sample-feed.xml"},
      {"  ", ""},
  };
  for (const auto& [url, label] : cases)
    EXPECT_EQ(subscriptions::SuggestedLabel(url), label) << url;
}

TEST(AddressRefusal, refusesWhatIsNoAddressAndWhatIsSubscribed) {
  // The blanks around the held label are there to show that the refusal names it trimmed, as
  // "News".
  const std::vector<subscriptions::SubscriptionRecord> subscribed = {{" News ", "http://a/rss"}};
  const std::string noAddress =
      "Cannot Add a New Ruvo with the URL \"hello world\": a feed's address begins with http:// "
      "or https:// (for example https://www.example.org/news.rss), or is the full path of a feed "
      "file on this computer (for example /home/me/feed.xml). Operation Aborted";
  const std::string twice =
      "Cannot Add a New Ruvo that is already subscribed, as \"News\". Operation Aborted";
  // A path is accepted only if the file exists, so one is created here, and the same path with
  // ".missing" added serves as the refused one.
  const std::string here = (testsupport::FreshTestFolder("refusal") / "feed.xml").string();
  std::ofstream(here) << "<rss/>";
  struct Case {
    std::string url;
    std::optional<std::string> refusal;
  };
  // No value means the address may be added. The 48 characters cut off run through the quote that
  // closes "hello world", which leaves the common rest of the message to follow another address.
  const Case cases[] = {
      {"hello world", noAddress},
      {"https://b/rss", std::nullopt},
      {"HTTPS://b/rss", std::nullopt},
      {"http://", "Cannot Add a New Ruvo with the URL \"http://\"" + noAddress.substr(48)},
      {"  http://a/rss ", twice},
      {"HTTP://a/rss", twice},
      {here, std::nullopt},
      {"file://" + here, std::nullopt},
      {here + ".missing",
       "Cannot Add a New Ruvo with the URL \"" + here + ".missing\"" + noAddress.substr(48)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(subscriptions::AddressRefusal(c.url, subscribed), c.refusal) << c.url;
}

}  // namespace

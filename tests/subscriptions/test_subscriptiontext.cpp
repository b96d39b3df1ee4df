// SPDX-License-Identifier: MIT
#include "subscriptions/subscriptiontext.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using subscriptions::ComposeListEntry;
using subscriptions::ComposeRecordLine;
using subscriptions::IsStorableLabel;
using subscriptions::IsStorableUrl;
using subscriptions::ListEntryError;
using subscriptions::ParseSubscriptions;
using subscriptions::ShownListEntry;
using subscriptions::SpokenListEntry;
using subscriptions::SubscriptionRecord;
using subscriptions::UrlFromListEntry;
using Records = std::vector<SubscriptionRecord>;

// Tests the text forms of a subscription. In the file a record is one line, label and URL split by
// five colons, which ComposeRecordLine writes and ParseSubscriptions reads. In a list it is one
// entry with wide blanks around the same separator, from which the URL, the shown line and the
// spoken text are derived. Composing and parsing keep blanks, while taking out the URL or the
// spoken text trims them. Since parsing cuts at line ends and at the first separator,
// IsStorableLabel and IsStorableUrl tell beforehand which fields would survive being written.
TEST(Subscriptions, parsesRecordLinesAndSkipsTheRest) {
  struct Case {
    const char* name;
    std::string text;
    Records records;
  };
  // A line gives a record if it has a separator and something other than blanks in a field; only
  // spaces count as blanks, so two tabs do make a record. The separator is matched from the left:
  // "a::::::u" has six colons, the first five split the fields, and the URL is ":u". Whatever
  // follows a second separator is dropped.
  const Case cases[] = {
      {"empty text", "", {}},
      {"as the program writes it",
       "\r\n\r\nNews:::::http://a/rss\r\n\r\n\r\nTech:::::http://b/rss\r\n",
       {{"News", "http://a/rss"}, {"Tech", "http://b/rss"}}},
      {"last line without CR LF", "a:::::u1\r\nb:::::u2", {{"a", "u1"}, {"b", "u2"}}},
      {"LF line ends", "a:::::u1\nb:::::u2\n", {{"a", "u1"}, {"b", "u2"}}},
      {"CR line ends", "a:::::u1\rb:::::u2", {{"a", "u1"}, {"b", "u2"}}},
      {"mixed line ends",
       "a:::::u1\r\n\nb:::::u2\r\rc:::::u3\n\r",
       {{"a", "u1"}, {"b", "u2"}, {"c", "u3"}}},
      {"LF CR is two line ends", "a:::::u1\n\rb:::::u2", {{"a", "u1"}, {"b", "u2"}}},
      {"empty, blank and separator-free lines", "\r\n   \r\nno separator here\r\n", {}},
      {"separator alone", ":::::\r\n   :::::   \r\n", {}},
      {"empty URL", "News:::::", {{"News", ""}}},
      {"empty label", ":::::http://u", {{"", "http://u"}}},
      {"two separators", "a:::::b:::::c", {{"a", "b"}}},
      {"six colons", "a::::::u", {{"a", ":u"}}},
      {"blanks kept", "  a  :::::  u  ", {{"  a  ", "  u  "}}},
      {"tabs are not blanks", "\t:::::\t", {{"\t", "\t"}}},
      {"label typed with a separator", "x:::::y:::::http://u", {{"x", "y"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSubscriptions(c.text), c.records) << c.name;
}

// A file carried over from Windows holds its code page; each line is read in
// it only when it is not UTF-8, so a file that mixes both reads right.
TEST(Subscriptions, readsLinesThatAreNotUtf8AsWindows1252) {
  // The first line would be broken UTF-8, and the second would come out garbled if read as
  // Windows-1252, so the choice has to be made line by line. The bytes 93, 94 and 80 are curly
  // quotes and the euro sign in Windows-1252 but control characters in ISO-8859-1, so the third
  // line tells these two apart.
  const std::string file =
      "\r\n\r\nCaf\xE9:::::http://127.0.0.1/caf\xE9.xml\r\n"
      "\r\n\r\nCaf\xC3\xA9:::::http://127.0.0.1/caf\xC3\xA9.xml\r\n"
      "\x93News\x94 \x80:::::http://127.0.0.1/n\r\n";
  EXPECT_EQ(ParseSubscriptions(file),
            (std::vector<SubscriptionRecord>{
                {"Caf\xC3\xA9", "http://127.0.0.1/caf\xC3\xA9.xml"},
                {"Caf\xC3\xA9", "http://127.0.0.1/caf\xC3\xA9.xml"},
                {"\xE2\x80\x9CNews\xE2\x80\x9D \xE2\x82\xAC", "http://127.0.0.1/n"}}));
}

TEST(Subscriptions, composesListEntryWith200BlanksEachSide) {
  const std::string entry = ComposeListEntry({"a", "b"});
  // One byte each for label and URL, twice 200 blanks and five colons make 407.
  EXPECT_EQ(entry.size(), 407u);
  EXPECT_EQ(entry, "a" + std::string(200, ' ') + ":::::" + std::string(200, ' ') + "b");
  EXPECT_EQ(ComposeListEntry({" L ", ""}),
            " L " + std::string(200, ' ') + ":::::" + std::string(200, ' '));
}

TEST(Subscriptions, takesTrimmedUrlBackOutOfEntry) {
  const Records records = {{"News", "http://a/rss"},
                           {"  a  ", "  u  "},
                           {"News", ""},
                           {"", "http://u"},
                           {"t", "\thttp://u "}};
  // Trimming takes spaces only, so the tab before the last URL stays while the space after it
  // goes.
  const char* urls[] = {"http://a/rss", "u", "", "http://u", "\thttp://u"};
  for (std::size_t i = 0; i < records.size(); ++i)
    EXPECT_EQ(UrlFromListEntry(ComposeListEntry(records[i])), urls[i]) << records[i].Label;
  // With two separators the URL is the middle field, the same choice ParseSubscriptions makes.
  EXPECT_EQ(UrlFromListEntry("a:::::b:::::c"), "b");
}

TEST(Subscriptions, entryShowsOnOneLineAndIsSpokenAsLabelAndUrl) {
  // The comma appears only when both label and URL have text, so a missing one leaves no stray
  // pause. In the third label CR and LF become a blank apiece, hence two blanks after "Two", and
  // the one from the last CR is trimmed away.
  const struct {
    SubscriptionRecord record;
    const char* spoken;
  } cases[] = {
      {{"News", "http://a/rss"}, "News, http://a/rss"},
      {{"  Local  ", "  http://l/  "}, "Local, http://l/"},
      {{"Two\r\nlines\nhere\r", "http://t/"}, "Two  lines here, http://t/"},
      {{"", "http://u"}, "http://u"},
      {{"Label only", ""}, "Label only"},
      {{"", ""}, ""},
  };
  for (const auto& c : cases) {
    const std::string entry = ComposeListEntry(c.record);
    EXPECT_EQ(SpokenListEntry(entry), c.spoken) << c.record.Label;
    const std::string shown = ShownListEntry(entry);
    // Line breaks are replaced one byte for one byte, never removed or merged, so the length stays
    // the same.
    EXPECT_EQ(shown.size(), entry.size());
    EXPECT_EQ(shown.find_first_of("\r\n"), std::string::npos) << c.record.Label;
  }
  EXPECT_EQ(ShownListEntry("a\rb\nc\r\n:::::u"), "a b c  :::::u");
  // A text without a separator is spoken as it stands, trimmed.
  EXPECT_EQ(SpokenListEntry(" plain "), "plain");
}

TEST(Subscriptions, entryWithoutSecondFieldHasNoUrl) {
  // The last text has four colons, one short of a separator, and so has no second field.
  for (const char* entry : {"", "no separator", "a::::b"}) {
    try {
      // The result does not matter here: getting past this call without an exception is the
      // failure.
      UrlFromListEntry(entry);
      ADD_FAILURE() << "no failure for \"" << entry << "\"";
    } catch (const ListEntryError& failure) {
      EXPECT_STRNE(failure.what(), "") << entry;
    }
  }
}

TEST(Subscriptions, composesRecordLineUntrimmed) {
  EXPECT_EQ(ComposeRecordLine("News", "http://a/rss"), "News:::::http://a/rss");
  EXPECT_EQ(ComposeRecordLine(" a ", " u "), " a ::::: u ");
}

TEST(Subscriptions, storableFieldsReadBackAsTyped) {
  struct Case {
    std::string text;
    bool label;
    bool url;
  };
  // A label ending in a colon cannot be stored: "News:" before the separator makes six colons, the
  // first five split, and it would read back as "News" with a colon in front of the URL. The same
  // text is fine as a URL, and a colon followed by a blank is fine as a label.
  const Case cases[] = {
      {"News", true, true},      {"  News  ", true, true}, {"http://a/rss?x=1:2", true, true},
      {"a:::::b", false, false}, {":::::", false, false},  {"a\nb", false, false},
      {"a\rb", false, false},    {"a\r\n", false, false},  {"News:", false, true},
      {"News::::", false, true}, {":News", true, true},    {"News: ", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsStorableLabel(c.text), c.label) << c.text;
    EXPECT_EQ(IsStorableUrl(c.text), c.url) << c.text;
    // What the checks promise: a storable pair is read back exactly.
    if (c.label) {
      // The record is wrapped in the two empty lines and the CR LF that the program writes around
      // an addition, so the promise is tested on text shaped like the real file.
      EXPECT_EQ(ParseSubscriptions("\r\n\r\n" + ComposeRecordLine(c.text, "http://u") + "\r\n"),
                (Records{{c.text, "http://u"}}))
          << c.text;
    }
    if (c.url) {
      EXPECT_EQ(ParseSubscriptions("\r\n\r\n" + ComposeRecordLine("L", c.text) + "\r\n"),
                (Records{{"L", c.text}}))
          << c.text;
    }
  }
}

}  // namespace

// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "feeds/ruvofeed.h"

namespace {

using feeds::FeedError;
using feeds::HeadlineDetails;
using feeds::RuvoItemTable;
using testing::HasSubstr;
using testing::Not;

// The files include several encodings, so they are read in binary mode and reach the parser byte
// for byte. A file that cannot be opened gives an empty string.
std::string DataFile(const std::string& name) {
  std::ifstream in(std::string(REZI_TEST_DATA_DIR) + "/feeds/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The root attributes are joined directly to the version attribute, so a caller's text has to
// begin with a blank.
std::string Rss(const std::string& items, const std::string& rootAttributes = "") {
  return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"" + rootAttributes + "><channel>" + items +
         "</channel></rss>\n";
}

// What a load lists: the titles handed out, the table, and the failure text.
struct Listing {
  // Titles are in the order in which the callback received them, including those handed out before
  // a failure.
  std::vector<std::string> titles;
  // The table exists from the start, since listing writes through the dereferenced optional.
  std::optional<RuvoItemTable> table = RuvoItemTable{};
  // An empty text means that the listing came to its end without a FeedError.
  std::string failure;
};

// Only the listing is guarded here. When it fails part way, the titles and the table filled so far
// are kept next to the message, so tests can check what a broken load leaves behind.
Listing List(const std::shared_ptr<const feeds::RuvoDocument>& document) {
  Listing listing;
  try {
    // The callback gets a view, so each title is stored as a string of its own.
    feeds::ListHeadlines(document, *listing.table,
                         [&](std::string_view title) { listing.titles.emplace_back(title); });
  } catch (const FeedError& e) {
    listing.failure = e.what();
  }
  return listing;
}

// Parsing happens before the other overload's try block is entered, so a document that is not well
// formed throws out of this call instead of filling the failure text.
Listing List(const std::string& xml) { return List(feeds::ParseRuvoDocument(xml)); }

HeadlineDetails Details(const std::string& item) {
  const Listing listing = List(Rss(item, " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""));
  // A failed expectation is recorded and the function goes on, so the lookup below may then throw
  // as well.
  EXPECT_EQ(listing.failure, "");
  return feeds::GetHeadlineDetails(listing.table, 0);
}

// The fixed text returned at the end stands for a lookup that succeeded, so comparing with a real
// message fails readably.
std::string DetailsFailure(const Listing& listing, std::int16_t position) {
  try {
    feeds::GetHeadlineDetails(listing.table, position);
  } catch (const FeedError& e) {
    return e.what();
  }
  return "no failure";
}

TEST(Reading, listsItemsOfEveryChannelInDocumentOrder) {
  // The item inside the element named other is left out because its parent is not a channel. The
  // two channels are joined into one list.
  const Listing listing = List(
      "<rss><channel><title>A</title>"
      "<item><title>a1</title><link>l1</link><description>d1</description></item>"
      "<item><title>a2</title><link>l2</link><description>d2</description></item>"
      "</channel><other><item><title>not an item of a channel</title></item></other>"
      "<channel><item><title>b1</title><link>l3</link><description>d3</description>"
      "<pubDate>Tue, 22 Dec 2026 08:00:00 GMT</pubDate></item></channel></rss>");
  EXPECT_EQ(listing.failure, "");
  EXPECT_THAT(listing.titles, testing::ElementsAre("a1", "a2", "b1"));
  ASSERT_EQ(listing.table->size(), 3u);
  // Positions run on across channels: index 2 is the first item of the second channel.
  const HeadlineDetails last = feeds::GetHeadlineDetails(listing.table, 2);
  EXPECT_EQ(last.Title, "b1");
  EXPECT_EQ(last.Link, "l3");
  EXPECT_EQ(last.Description, "d3");
  EXPECT_EQ(last.DateText, "Tue, 22 Dec 2026 08:00:00 GMT");
  EXPECT_EQ(feeds::GetHeadlineDetails(listing.table, 0).Link, "l1");
}

TEST(Reading, takesTheFirstChildOfThatNameInNoNamespace) {
  // Three things must not be taken for the title: an element of another namespace, one nested
  // deeper inside group, and a second title after the first. The same holds for the second link.
  const HeadlineDetails details = Details(
      "<item xmlns:x=\"urn:other\"><x:title>namespaced</x:title>"
      "<group><title>grandchild</title></group><title>first</title><title>second</title>"
      "<link>one</link><link>two</link><description>d</description></item>");
  EXPECT_EQ(details.Title, "first");
  EXPECT_EQ(details.Link, "one");
}

TEST(Reading, textIsAllCharacterDataInside) {
  // Text is gathered through all nested elements, comments and processing instructions add
  // nothing, references are decoded and CDATA is taken literally. The blanks on both sides of the
  // comment and the instruction leave one blank between 'x' and '&'.
  const HeadlineDetails details = Details(
      "<item><title>a <b>bold <i>x</i></b><!-- comment --><?pi no?> &amp;&lt;&#233;&#x20AC;"
      "<![CDATA[<cdata> & ]]>end</title><link> spaced </link>"
      "<description>line one\r\nline two</description></item>");
  EXPECT_EQ(details.Title, "a bold x &<\xC3\xA9\xE2\x82\xAC<cdata> & end");
  // There is no base to resolve against here, so the link keeps its blanks.
  EXPECT_EQ(details.Link, " spaced ");
  // The XML rules turn CR LF into a single LF before the text is seen.
  EXPECT_EQ(details.Description, "line one\nline two");
}

TEST(Reading, resolvesInternalEntitiesInText) {
  // Expansion goes two levels deep: who contains inner, which is declared after it but before
  // either is used. The b element that inner brings along adds only its text.
  const Listing listing = List(
      "<!DOCTYPE rss [<!ENTITY who \"the &inner; desk\"><!ENTITY inner \"<b>news</b>\">]>\n"
      "<rss><channel><item><title>From &who;!</title></item></channel></rss>");
  EXPECT_EQ(listing.failure, "");
  EXPECT_THAT(listing.titles, testing::ElementsAre("From the news desk!"));
}

struct DateCase {
  const char* name;
  const char* rootAttributes;
  const char* children;
  const char* expected;
};

// GoogleTest finds this by argument type and prints the name for a parameter, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const DateCase& c, std::ostream* out) { *out << c.name; }

class DateText : public testing::TestWithParam<DateCase> {};

TEST_P(DateText, comesFromTheFirstPubDateOrDcDate) {
  const DateCase& c = GetParam();
  // The children under test come after title, link and description, so their order among
  // themselves is the only order that matters.
  const Listing listing = List(Rss(std::string("<item><title>t</title><link>l</link>"
                                               "<description>d</description>") +
                                       c.children + "</item>",
                                   c.rootAttributes));
  // The test has to stop here on failure, as position 0 might have no entry to read.
  ASSERT_EQ(listing.failure, "");
  EXPECT_EQ(feeds::GetHeadlineDetails(listing.table, 0).DateText, c.expected);
}

// The leading blank separates this from the version attribute it is appended to.
constexpr const char* Dc = " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";

// Whichever of pubDate and the Dublin Core date comes first in the document wins. That date is
// known by its namespace, so another prefix works, while the usual prefix bound to something else
// or not declared does not. An empty pubDate still counts as found and gives an empty text, not
// the fallback. The names become parts of test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Reading, DateText,
    testing::Values(
        DateCase{"pubDate", Dc, "<pubDate>P</pubDate>", "P"},
        DateCase{"dcDateBeforePubDate", Dc, "<dc:date>D</dc:date><pubDate>P</pubDate>", "D"},
        DateCase{"pubDateBeforeDcDate", Dc, "<pubDate>P</pubDate><dc:date>D</dc:date>", "P"},
        DateCase{"neither", Dc, "<date>plain</date><dc:creator>c</dc:creator>",
                 "Not Available in Ruvo"},
        DateCase{"undeclaredPrefix", "", "<dc:date>D</dc:date>", "Not Available in Ruvo"},
        DateCase{"otherPrefixForDc", " xmlns:d=\"http://purl.org/dc/elements/1.1/\"",
                 "<d:date>D</d:date>", "D"},
        DateCase{"dcBoundElsewhere", " xmlns:dc=\"urn:not-dublin-core\"", "<dc:date>D</dc:date>",
                 "Not Available in Ruvo"},
        DateCase{"emptyPubDate", Dc, "<pubDate/><dc:date>D</dc:date>", ""}),
    [](const testing::TestParamInfo<DateCase>& info) { return info.param.name; });

TEST(Reading, anItemWithoutTitleIsListedByItsDescription) {
  const Listing listing = List(DataFile("missing-title.xml"));
  EXPECT_EQ(listing.failure, "");
  EXPECT_THAT(listing.titles, testing::ElementsAre("Kept one", "no title", "Never listed"));
  const HeadlineDetails untitled = feeds::GetHeadlineDetails(listing.table, 1);
  // The title and the description agree because the title was made from the description's text,
  // which is short enough to be used whole.
  EXPECT_EQ(untitled.Title, "no title");
  EXPECT_TRUE(untitled.TitleIsPlainText);
  EXPECT_EQ(untitled.Description, "no title");
  // A title that the item brought itself may contain markup, so it is not marked as plain.
  EXPECT_FALSE(feeds::GetHeadlineDetails(listing.table, 0).TitleIsPlainText);
}

// This differs from a missing title: the description is not used in its place, and the listing
// ends at that item.
TEST(Reading, aTitleThatCannotBeReadStillStopsTheListing) {
  const Listing listing = List(DataFile("title-too-large.xml"));
  EXPECT_EQ(listing.failure, "The title of an item is larger than 16 MiB");
  EXPECT_THAT(listing.titles, testing::ElementsAre("Kept one"));
  // The table has a place for each of the three items even though only the first was listed, so
  // its size is no count of the headlines that can be opened.
  ASSERT_EQ(listing.table->size(), 3u);
  // The place of the failed item stays null, and a lookup there reports a missing headline instead
  // of reading it.
  EXPECT_EQ(listing.table->Item(1), nullptr);
  EXPECT_EQ(DetailsFailure(listing, 1), "There is no headline at position 1");
}

TEST(Reading, itemWithoutLinkOrDescriptionOpensWithEmptyFields) {
  const Listing listing =
      List(Rss("<item><title>no link</title><description>d</description></item>"
               "<item><title>no description</title><link>http://a.example/l</link></item>"
               "<item><title>whole</title><link>http://a.example/l</link>"
               "<description>d</description></item>"));
  // A missing link or description is no failure of the listing; it only leaves that field empty
  // when the item is opened.
  EXPECT_EQ(listing.failure, "");
  EXPECT_EQ(listing.titles.size(), 3u);
  EXPECT_EQ(feeds::GetHeadlineDetails(listing.table, 0).Link, "");
  EXPECT_EQ(feeds::GetHeadlineDetails(listing.table, 0).Description, "d");
  EXPECT_EQ(feeds::GetHeadlineDetails(listing.table, 1).Description, "");
  EXPECT_EQ(feeds::GetHeadlineDetails(listing.table, 1).Link, "http://a.example/l");
  EXPECT_EQ(feeds::GetHeadlineDetails(listing.table, 2).DateText, "Not Available in Ruvo");
}

TEST(Reading, detailsFailOutsideTheTable) {
  // An optional without a table is a failure of its own kind to handle: it has to throw before
  // anything is dereferenced.
  EXPECT_THROW(feeds::GetHeadlineDetails(std::nullopt, 0), FeedError);
  const Listing empty = List(Rss(""));
  // The position is signed, so -1 has to be refused as such and named in the message, not turned
  // into a huge index.
  EXPECT_EQ(DetailsFailure(empty, -1), "There is no headline at position -1");
  EXPECT_EQ(DetailsFailure(empty, 0), "There is no headline at position 0");
  const Listing one =
      List(Rss("<item><title>t</title><link>l</link><description>d</description>"
               "</item>"));
  // With one headline, position 1 is the first one past the end.
  EXPECT_EQ(DetailsFailure(one, 1), "There is no headline at position 1");
  EXPECT_EQ(DetailsFailure(one, -1), "There is no headline at position -1");
}

TEST(Reading, feedsWithoutItemsListNothingWithoutFailure) {
  // Well-formed documents that list nothing are no failures. Two of them do have an item, but
  // outside a channel in plain RSS, where it does not count; the RDF and Atom documents simply
  // have none.
  for (const char* xml : {
           "<rss><item><title>no channel</title></item></rss>",
           "<rss><channel><title>no items</title></channel></rss>",
           "<rss><channel/><item><title>beside the channel</title></item></rss>",
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
           "xmlns=\"http://purl.org/rss/1.0/\"><channel><title>no items</title></channel>"
           "</rdf:RDF>",
           "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>no entries</title></feed>",
       }) {
    const Listing listing = List(xml);
    EXPECT_EQ(listing.failure, "") << xml;
    EXPECT_TRUE(listing.titles.empty()) << xml;
    EXPECT_TRUE(listing.table->empty()) << xml;
  }
}

TEST(Reading, aNewListingReplacesTheTableAndEntriesOutliveTheirDocument) {
  Listing listing = List(DataFile("three-items.xml"));
  ASSERT_EQ(listing.table->size(), 3u);
  EXPECT_EQ(feeds::GetHeadlineDetails(listing.table, 1).DateText, "2026-12-21T11:00:00Z");
  // The test keeps no handle on the parsed document after this statement, so the details read
  // below must not depend on one held by the caller. The three old entries have to go, not be
  // added to.
  feeds::ListHeadlines(feeds::ParseRuvoDocument(Rss("<item><title>only</title><link>l</link>"
                                                    "<description>d</description></item>")),
                       *listing.table, [](std::string_view) {});
  ASSERT_EQ(listing.table->size(), 1u);
  EXPECT_EQ(feeds::GetHeadlineDetails(listing.table, 0).Title, "only");
  // A null document is accepted and leaves an empty table, not the headlines of the load before.
  feeds::ListHeadlines(nullptr, *listing.table, [](std::string_view) {});
  EXPECT_TRUE(listing.table->empty());
}

TEST(Reading, notWellFormedIsAFailureWithLineAndMessage) {
  struct Case {
    std::string xml;
    const char* message;
  };
  // Messages are matched by a part of their text. The last title has 11 times 1048576, or
  // 11534336, characters. That is below the 16 MiB bound on a title, so the refusal comes from the
  // parser and not from the listing.
  const std::vector<Case> cases = {
      {"<rss><channel>\n<item><title>t</item></channel></rss>",
       "the end tag </item> at line 2 does not close the element <title> opened at line 2"},
      {"", "is empty"},
      {"<rss><channel><item><title>&nbspx;</title></item></channel></rss>", "nbspx"},
      {"<rss></rss><rss></rss>", "Extra content at the end of the document"},
      {"<rss><channel><item><title>cut", "at line 1"},
      {"<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><rss/>", "no-such-encoding"},
      {"<rss a='1' a='2'/>", "redefined"},
      {"<rss><channel><item><title>" + std::string(11 << 20, 'x') +
           "</title></item></channel></rss>",
       "huge"},
  };
  for (const Case& c : cases) {
    try {
      feeds::ParseRuvoDocument(c.xml, "");
      // Only the first 80 characters are shown, because one of the documents is more than 11
      // million long.
      ADD_FAILURE() << "parsed: " << c.xml.substr(0, 80);
    } catch (const FeedError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.xml.substr(0, 80);
    }
  }
  try {
    feeds::ParseRuvoDocument("<rss>\n<channel>\n</rss>", "http://127.0.0.1/feed");
    ADD_FAILURE();
  } catch (const FeedError& e) {
    EXPECT_THAT(e.what(), HasSubstr("at line 3"));
    // The message gives the source first, then who can correct it, and the parser's own words
    // last, in brackets.
    EXPECT_THAT(e.what(), HasSubstr(". Source: http://127.0.0.1/feed. Only the feed's publisher "
                                    "can correct that. (libxml2: "));
  }
}

TEST(Reading, honoursTheDeclaredEncodingOrByteOrderMark) {
  struct Case {
    const char* file;
    const char* title;
    const char* description;
  };
  // The Windows-1252 title has curly quotes, a euro sign and a dash, whose bytes are control codes
  // in Latin-1, so mixing up the two encodings would show. The emoji in the little-endian file
  // lies outside the first 65536 characters and takes two UTF-16 units. The big-endian file is
  // named as having no byte order mark.
  for (const Case& c : {
           Case{"latin1.xml", "Caf\u00e9 cr\u00e8me \u00e0 la carte",
                "Gr\u00fc\u00dfe, \u00a9 \u00bd"},
           Case{"windows1252.xml", "\u201cQuoted\u201d \u20ac5 \u2013 dash", "\u0160ipka \u2122"},
           Case{"windows1251.xml", "\u041d\u043e\u0432\u043e\u0441\u0442\u0438 \u0434\u043d\u044f",
                "\u041f\u0440\u0438\u0432\u0435\u0442"},
           Case{"utf16le-bom.xml", "\u65e5\u672c\u8a9e \u00e9 \U0001F600", "\u03a9"},
           Case{"utf16be-nomark.xml", "\u00c5ngstr\u00f6m", "plain"},
       }) {
    const Listing listing = List(DataFile(c.file));
    // The test stops at the first file that fails, because without a listed item the lookup below
    // would throw.
    ASSERT_EQ(listing.failure, "") << c.file;
    const HeadlineDetails details = feeds::GetHeadlineDetails(listing.table, 0);
    EXPECT_EQ(details.Title, c.title) << c.file;
    EXPECT_EQ(details.Description, c.description) << c.file;
  }
}

TEST(Reading, neverReadsExternalEntitiesOrTheDtd) {
  // The process id keeps test runs that go on at the same time out of each other's folder.
  const auto folder =
      std::filesystem::temp_directory_path() / ("reading-secret-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string secret = (folder / "secret.txt").string();
  const std::string dtd = (folder / "feed.dtd").string();
  // Each stream is a temporary that is closed at the end of its statement, so both files are
  // complete on disk before the feed is parsed.
  std::ofstream(secret) << "SECRET";
  std::ofstream(dtd) << "<!ENTITY fromdtd \"SECRET\">";
  // The feed reaches for the files in several ways: as the external DTD, by an absolute and a
  // relative entity, and through a parameter entity that would bring in the declaration of
  // fromdtd.
  const std::string xml =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE rss SYSTEM \"file://" +
      dtd +
      "\" [\n"
      "<!ENTITY file SYSTEM \"file://" +
      secret +
      "\">\n"
      "<!ENTITY relative SYSTEM \"secret.txt\">\n"
      "<!ENTITY % param SYSTEM \"file://" +
      dtd +
      "\"> %param;\n"
      "]>\n"
      "<rss><channel><item><title>[&file;&relative;&fromdtd;]</title><link>l</link>"
      "<description>d</description></item></channel></rss>";
  const Listing listing = List(xml);
  EXPECT_EQ(listing.failure, "");
  // The brackets prove that the title itself was read and that all three references between them
  // added nothing.
  EXPECT_THAT(listing.titles, testing::ElementsAre("[]"));
  // The files are removed only now: had they been missing during the parse, an empty title would
  // have proved nothing.
  std::filesystem::remove_all(folder);
}

// A feed of entity references: item titles each of refsPerTitle times 20 KB.
std::string EntityFeed(int items, int refsPerTitle) {
  // Each reference costs three characters in the feed and adds 20000 to the title, so a small
  // document can ask for a very large text.
  std::string refs;
  for (int i = 0; i < refsPerTitle; ++i) refs += "&e;";
  std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE rss [<!ENTITY e \"" +
                    std::string(20000, 'x') + "\">]>\n<rss><channel>";
  for (int i = 0; i < items; ++i) xml += "<item><title>" + refs + "</title></item>";
  return xml + "</channel></rss>";
}

TEST(Reading, boundsTheTextThatEntitiesBuild) {
  // 60 KB of feed whose title would expand to 400 MB.
  const Listing one = List(EntityFeed(1, 20000));
  // 20000 references of 20000 characters make 400000000, far beyond 16 MiB, which is 16777216.
  EXPECT_EQ(one.failure, "The title of an item is larger than 16 MiB");
  // The bound is met while the title is built, before the callback could receive it.
  EXPECT_TRUE(one.titles.empty());
  // Titles of 15 MB each, within the bound one by one but not in all.
  const Listing many = List(EntityFeed(6, 750));
  EXPECT_EQ(many.failure, "The titles of the feed are larger than 64 MiB in all");
  // Each title has 750 times 20000, or 15000000, characters. Four make 60000000, below the
  // 67108864 of 64 MiB; the fifth would bring 75000000, so it is refused and the four before it
  // stay listed.
  EXPECT_EQ(many.titles.size(), 4u);
}

std::string ManyItems(int count) {
  std::string items;
  // The 30 characters per item are an estimate that saves most of the regrowing: the tags take 28
  // and the number one to five more, and the string still grows if needed.
  items.reserve(static_cast<std::size_t>(count) * 30);
  for (int i = 1; i <= count; ++i) items += "<item><title>" + std::to_string(i) + "</title></item>";
  return Rss(items);
}

TEST(Reading, listsAtMost32767Headlines) {
  // 32767 is the largest value of the 16-bit signed type used for positions, and a feed with
  // exactly that many headlines is still listed whole.
  const Listing full = List(ManyItems(32767));
  EXPECT_EQ(full.failure, "");
  EXPECT_EQ(full.titles.size(), 32767u);

  const Listing over = List(ManyItems(32768));
  EXPECT_EQ(over.failure, "The feed has more than 32767 headlines");
  ASSERT_EQ(over.titles.size(), 32767u);
  // Titles count from 1, so the last one listed carries the limit itself as its text.
  EXPECT_EQ(over.titles.back(), "32767");
  // The table has a place for the item beyond the limit too, but that place stays null. Index
  // 32766 is the last headline that can be opened.
  ASSERT_EQ(over.table->size(), 32768u);
  EXPECT_NE(over.table->Item(32766), nullptr);
  EXPECT_EQ(over.table->Item(32767), nullptr);
}

}  // namespace

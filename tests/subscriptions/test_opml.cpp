// SPDX-License-Identifier: MIT
#include "subscriptions/opml.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "subscriptions/subscriptionfile.h"
#include "tests/support/testfolder.h"

namespace {

using subscriptions::ImportPlan;
using subscriptions::OpmlOutline;
using subscriptions::PlanImport;
using subscriptions::ReadOpmlOutlines;
using subscriptions::SubscriptionRecord;
using Records = std::vector<SubscriptionRecord>;

// Tests the way of feeds between OPML files and subscription records. Import runs in two steps:
// ReadOpmlOutlines turns bytes into outlines or throws, and PlanImport compares the outlines with
// the records already held and sorts them into additions and skipped ones. LoadOpmlFile takes a
// path instead of bytes, so the export and hostile-input tests first put their documents on disk
// with this helper. Its stream is a temporary that closes at the end of the statement, so the file
// is complete before its path is handed back, and binary mode keeps the bytes as given.
std::string WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

// Files in the shapes other readers write, each reduced to what shows the shape.
TEST(Opml, importsTheShapesOtherReadersWrite) {
  struct Case {
    const char* name;
    std::string file;
    Records added;
  };
  // Additions come in document order, so Deep, inside two folders, precedes Top. A title wins over
  // the text, and blanks around an address go. Labels are made fit for the subscription file,
  // whose fields are split by five colons: in "a:::::b:" the run shrinks to four and the last
  // colon goes, giving "a::::b". A line break becomes a blank, and an empty label is replaced by
  // the address.
  const Case cases[] = {
      {"folders nested two deep, feeds at every level",
       "<?xml version=\"1.0\"?><opml version=\"2.0\"><head><title>Mine</title></head><body>"
       "<outline text=\"Tech\"><outline text=\"Web\"><outline type=\"rss\" text=\"Deep\" "
       "xmlUrl=\"http://127.0.0.1/deep.xml\"/></outline><outline type=\"rss\" text=\"Mid\" "
       "xmlUrl=\"http://127.0.0.1/mid.xml\"/></outline><outline type=\"rss\" text=\"Top\" "
       "xmlUrl=\"http://127.0.0.1/top.xml\"/></body></opml>",
       {{"Deep", "http://127.0.0.1/deep.xml"},
        {"Mid", "http://127.0.0.1/mid.xml"},
        {"Top", "http://127.0.0.1/top.xml"}}},
      {"text only, OPML 1.0",
       "<opml version=\"1.0\"><body><outline text=\"Only text\" "
       "xmlUrl=\"https://127.0.0.1/t\"/></body></opml>",
       {{"Only text", "https://127.0.0.1/t"}}},
      {"title beside text, htmlUrl beside xmlUrl",
       "<opml version=\"2.0\"><body><outline text=\"short\" title=\"The &amp; Title\" "
       "type=\"rss\" htmlUrl=\"http://127.0.0.1/\" xmlUrl=\"http://127.0.0.1/feed?a=1&amp;b=2\"/>"
       "</body></opml>",
       {{"The & Title", "http://127.0.0.1/feed?a=1&b=2"}}},
      {"a byte-order mark and line breaks",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
       "<opml version=\"2.0\">\r\n<body>\r\n<outline text=\"Caf\xC3\xA9\" "
       "xmlUrl=\" http://127.0.0.1/c \"/>\r\n</body>\r\n</opml>\r\n",
       {{"Caf\xC3\xA9", "http://127.0.0.1/c"}}},
      {"an encoding declaration",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><opml "
       "version=\"1.1\"><body><outline text=\"Caf\xE9\" xmlUrl=\"http://127.0.0.1/i\"/></body>"
       "</opml>",
       {{"Caf\xC3\xA9", "http://127.0.0.1/i"}}},
      {"labels the file could not keep",
       "<opml><body><outline text=\"a:::::b:\" "
       "xmlUrl=\"http://127.0.0.1/1\"/><outline text=\"two&#10;lines\" "
       "xmlUrl=\"http://127.0.0.1/2\"/><outline text=\"\" xmlUrl=\"http://127.0.0.1/3\"/>"
       "</body></opml>",
       {{"a::::b", "http://127.0.0.1/1"},
        {"two lines", "http://127.0.0.1/2"},
        {"http://127.0.0.1/3", "http://127.0.0.1/3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With no records held yet, a difference can only come from reading the outlines or from
    // turning them into records.
    EXPECT_EQ(PlanImport(ReadOpmlOutlines(c.file, "mine.opml"), {}).added, c.added);
  }
}

TEST(Opml, skipsAndCountsDuplicatesAndOtherAddresses) {
  // One of the six outlines is added, two are duplicates and three have no http or https address,
  // so the results below account for all six. "New again" repeats an address of this same list,
  // not one of the held records.
  const std::vector<OpmlOutline> outlines = {
      {"", "Known", "HTTP://127.0.0.1/known"},   {"", "New", "http://127.0.0.1/new"},
      {"", "New again", "http://127.0.0.1/new"}, {"", "Mail", "mailto:me@127.0.0.1"},
      {"", "Local", "/home/me/feed.xml"},        {"", "Blank", "  "}};
  const ImportPlan plan = PlanImport(outlines, {{"Mine", " http://127.0.0.1/known"}});
  EXPECT_EQ(plan.added, (Records{{"New", "http://127.0.0.1/new"}}));
  EXPECT_EQ(plan.alreadySubscribed, 2u);
  EXPECT_EQ(plan.notWebAddresses, 3u);
  EXPECT_EQ(subscriptions::ImportSummaryText(plan, "/tmp/a.opml"),
            "Added 1 feed from /tmp/a.opml; skipped 2 already subscribed and 3 without an http or "
            "https address.");
}

TEST(Opml, refusesWhatIsNoOpml) {
  EXPECT_THROW(ReadOpmlOutlines("<rss><channel/></rss>", "x"), subscriptions::OpmlError);
  // The input stops inside a tag: a cut-off document has to throw rather than pass as one without
  // outlines.
  EXPECT_THROW(ReadOpmlOutlines("<opml><body><outline", "x"), subscriptions::OpmlError);
  EXPECT_THROW(ReadOpmlOutlines("", "x"), subscriptions::OpmlError);
}

// Exact output for literal input, then what xmllint and the importer make of it.
TEST(Opml, exportsAnOpmlDocumentThatReadsBack) {
  // The tab in the second label is written as &#9; because an XML reader turns a literal tab in an
  // attribute into a blank. The byte 1 is dropped, since XML 1.0 cannot hold that character. The
  // record without an address gets no outline.
  const Records records = {{" A & <B> \"C\" ", "http://127.0.0.1/a?x=1&y=2"},
                           {"Caf\xC3\xA9\t\x01", " https://127.0.0.1/c "},
                           {"No address", ""}};
  const std::string document = subscriptions::OpmlDocument(records);
  EXPECT_EQ(document,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<opml version=\"2.0\">\n"
            "  <head>\n"
            "    <title>Rezi Duveruv subscriptions</title>\n"
            "  </head>\n"
            "  <body>\n"
            "    <outline type=\"rss\" text=\"A &amp; &lt;B&gt; &quot;C&quot;\" title=\"A &amp; "
            "&lt;B&gt; &quot;C&quot;\" xmlUrl=\"http://127.0.0.1/a?x=1&amp;y=2\"/>\n"
            "    <outline type=\"rss\" text=\"Caf\xC3\xA9&#9;\" title=\"Caf\xC3\xA9&#9;\" "
            "xmlUrl=\"https://127.0.0.1/c\"/>\n"
            "  </body>\n"
            "</opml>\n");
  const std::string path = WriteFile(testsupport::FreshTestFolder("opml") / "out.opml", document);
  // With --noout the exit status alone tells whether the document is well-formed, so the test
  // needs xmllint on the PATH.
  EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
  // The round trip is not exact: the importer trims the tab that the export kept, and the record
  // without an address is gone.
  EXPECT_EQ(PlanImport(subscriptions::LoadOpmlFile(path), {}).added,
            (Records{{"A & <B> \"C\"", "http://127.0.0.1/a?x=1&y=2"},
                     {"Caf\xC3\xA9", "https://127.0.0.1/c"}}));
}

// Builds a document of under a kilobyte whose entities multiply: l0 is four bytes and l1 to l12
// refer ten times to the one before. Thus l1 stands for 40 bytes, l2 for 400, and l12 for 4 times
// 10 to the 12th.
std::string Laughs() {
  std::string doctype = "<!DOCTYPE opml [<!ENTITY l0 \"haha\">";
  for (int i = 1; i <= 12; ++i) {
    doctype += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) doctype += "&l" + std::to_string(i - 1) + ";";
    doctype += "\">";
  }
  return doctype +
         "]><opml><body><outline text=\"&l12;\" xmlUrl=\"http://127.0.0.1/&l12;\"/>"
         "</body></opml>";
}

// Each ends in a failure that says why, within the bounds of a feed's reading.
TEST(Opml, boundsHostileFiles) {
  // The outlines are left unclosed, so the expected message also shows that the depth limit
  // strikes before the missing end tags are noticed.
  std::string nested = "<opml><body>";
  for (int i = 0; i < 100000; ++i) nested += "<outline>";
  // One attribute of 70 MiB makes the file too large by sheer length, without nesting or entities.
  std::string huge = "<opml><body><outline text=\"" + std::string(70u << 20, 'a') + "\"/>";
  struct Case {
    const char* name;
    std::string file;
    // A part of the expected failure text, or null where the load has to succeed.
    const char* says;
  };
  const Case cases[] = {
      {"billion laughs", Laughs(), "expand far beyond"},
      {"external entity",
       "<!DOCTYPE opml [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><opml><body>"
       "<outline text=\"&x;\" xmlUrl=\"http://127.0.0.1/x\"/></body></opml>",
       "references external entity"},
      {"external entity in text, never read",
       "<!DOCTYPE opml [<!ENTITY x SYSTEM "
       "\"file:///etc/passwd\">]><opml><body><outline text=\"t\" xmlUrl=\"http://127.0.0.1/x\">"
       "&x;</outline></body></opml>",
       nullptr},
      {"nested deeper than a feed may", nested, "nest more than 256 levels deep"},
      {"larger than a feed may be", huge, "larger than"},
  };
  const auto folder = testsupport::FreshTestFolder("hostile-opml");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same name serves all cases, as opening the stream empties what the previous case wrote.
    const std::string path = WriteFile(folder / "hostile.opml", c.file);
    try {
      const auto outlines = subscriptions::LoadOpmlFile(path);
      // An external entity is never read: the outline has no text from it.
      ASSERT_EQ(c.says, nullptr);
      ASSERT_EQ(outlines.size(), 1u);
      // The root account's line in /etc/passwd begins with "root:", so finding it would mean the
      // entity had been read.
      EXPECT_EQ(outlines[0].text.find("root:"), std::string::npos);
    } catch (const std::exception& failure) {
      ASSERT_NE(c.says, nullptr) << failure.what();
      EXPECT_NE(std::string(failure.what()).find(c.says), std::string::npos) << failure.what();
    }
  }
}

}  // namespace

// SPDX-License-Identifier: MIT
// Feeds as sites publish them: every item listed and opened, its link
// resolved, its enclosures carried, and the publisher errors other readers
// read past.
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "feeds/fetch.h"
#include "feeds/htmltext.h"
#include "feeds/itemstream.h"
#include "feeds/publisherfixes.h"
#include "feeds/ruvofeed.h"
#include "feeds/urlresolve.h"
#include "tests/feeds/parsefailure.h"
#include "tests/support/httpserver.h"

namespace {

using feeds::HeadlineDetails;
using feeds::HeadlineEnclosure;
using feeds::RuvoItemTable;
using Units = feeds::AttributeCounter::Units;

TEST(Published, resolvesReferencesAsRfc3986Does) {
  // RFC 3986 section 5.4, against its own base.
  const std::string base = "http://a/b/c/d;p?q";
  // Merging replaces what follows the last '/' of the base path, then dot segments are taken out.
  // For 'g;x=1/../y' the path is first /b/c/g;x=1/../y, and '..' removes the whole segment
  // 'g;x=1', leaving /b/c/y. Surplus '..' segments stop at the root, as '../../../g' shows. A lone
  // query keeps 'd;p', and an empty reference gives the base back. The last row covers blanks and
  // line ends around a reference, which are trimmed first.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {";x", "http://a/b/c/;x"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {" g \n", "http://a/b/c/g"},
  };
  for (const auto& [reference, resolved] : cases)
    EXPECT_EQ(feeds::ResolveReference(base, reference), resolved) << reference;
  // A base with a host and no path counts as having the path '/', otherwise 'x' would run into the
  // host name.
  EXPECT_EQ(feeds::ResolveReference("http://a.example", "x"), "http://a.example/x");
  // Without a base to resolve against, the reference stays.
  EXPECT_EQ(feeds::ResolveReference("", "first-post.html"), "first-post.html");
  // The blank and the '#' are percent-encoded, since a bare '#' would begin a fragment and cut the
  // file name short.
  EXPECT_EQ(feeds::FileUrlOfPath("/tmp/a b/f#1.xml"), "file:///tmp/a%20b/f%231.xml");
}

TEST(Published, anUntitledItemTakesTheHeadOfItsDescriptionsVisibleText) {
  // With false the text is read as markup: tags vanish, the script and the comment go with their
  // content, and references are decoded. A no-break space counts as a blank, and runs of blanks
  // shrink to one. The unknown '&bogus;' stays as written.
  EXPECT_EQ(feeds::html::VisibleText("<p>Caf&eacute; &amp;&nbsp;<b>bar</b></p>\n<script>x</script>"
                                     "<!-- c --> &#x263A; &bogus;",
                                     false),
            "Caf\u00e9 & bar \u263a &bogus;");
  // With true the text is already plain, so the angle brackets are characters to show, and only
  // the blanks are tidied.
  EXPECT_EQ(feeds::html::VisibleText("  <b>a</b>  b ", true), "<b>a</b> b");
  // The limit of 80 counts characters, not bytes, and leaves out the added ellipsis. Exactly 80
  // pass whole. The third text has 91, so it is cut back to the blank after 50; the fourth has no
  // blank and is cut hard at 80. In the last, a cut at 80 would part the 'e' from its accent, so
  // the 'e' goes too and 79 remain.
  const std::vector<std::pair<std::string, std::string>> heads = {
      {"short", "short"},
      {std::string(79, 'x') + "y", std::string(79, 'x') + "y"},
      {std::string(50, 'a') + " " + std::string(40, 'b'), std::string(50, 'a') + "\u2026"},
      {std::string(100, 'a'), std::string(80, 'a') + "\u2026"},
      // A combining mark stays with its letter.
      {std::string(79, 'a') + "e\u0301" + "zz", std::string(79, 'a') + "\u2026"},
  };
  for (const auto& [text, head] : heads) EXPECT_EQ(feeds::html::HeadOfText(text, 80), head);
}

// Binary mode keeps the bytes as stored, which matters for files in other encodings. A name that
// cannot be opened yields an empty string here, so the failure shows up in the test that parses
// it.
std::string DataFile(const std::string& name) {
  std::ifstream in(std::string(REZI_TEST_DATA_DIR) + "/feeds/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every item of a document with its page's details.
std::vector<HeadlineDetails> Items(const std::string& xml, const std::string& source = "") {
  // The optional starts with an empty table in it because ListHeadlines writes through the
  // dereferenced value, while GetHeadlineDetails takes the optional itself. A FeedError from
  // parsing or listing is not caught and ends the calling test.
  std::optional<RuvoItemTable> table = RuvoItemTable{};
  feeds::ListHeadlines(feeds::ParseRuvoDocument(xml, source), *table, [](std::string_view) {});
  std::vector<HeadlineDetails> items;
  // A null entry has no details, and asking for them would throw, so the loop ends there.
  // Positions are 16-bit signed numbers; a feed lists at most 32767 headlines, so the last index,
  // 32766, still fits the cast.
  for (std::size_t at = 0; at < table->size() && table->Item(at) != nullptr; ++at)
    items.push_back(feeds::GetHeadlineDetails(table, static_cast<std::int16_t>(at)));
  return items;
}

// The content and media prefixes are declared on the root so that items can use them; elements are
// told apart by these namespace names, not by the prefix.
std::string Rss(const std::string& items) {
  return "<rss version='2.0' xmlns:content='http://purl.org/rss/1.0/modules/content/' "
         "xmlns:media='http://search.yahoo.com/mrss/'><channel><title>C</title>" +
         items + "</channel></rss>";
}

TEST(Published, everyItemListsAndOpensWithWhatItHas) {
  const std::string longText =
      "<p>A description long enough that the head of its visible text, and not all of it, names "
      "the item</p>";
  // Each item lacks something that has to come from elsewhere. The first has only a description,
  // the second takes its text from content:encoded and its link from the guid, the third has a
  // guid that is declared no link, and the fourth has a guid that is declared a link but is a tag
  // URI.
  const auto items =
      Items(Rss("<item><description><![CDATA[" + longText +
                "]]></description></item>"
                "<item><guid>http://a.example/p/1</guid><content:encoded>&lt;p&gt;rich&lt;/p&gt;"
                "</content:encoded></item>"
                "<item><title>t</title><guid isPermaLink='false'>http://a.example/id</guid>"
                "<enclosure url='http://a.example/a.mp3' type='audio/mpeg' length='123'/>"
                "<enclosure url='http://a.example/b.ogg'/></item>"
                "<item><guid isPermaLink='true'>tag:a.example,2026:1</guid>"
                "<media:description>only media</media:description></item>"));
  // An assertion that stops the test is needed here, because the lines below index four items
  // without a check.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(
      items[0].Title,
      "A description long enough that the head of its visible text, and not all of it,\u2026");
  // A title made from visible text is plain text: its characters must not be read as markup again.
  EXPECT_TRUE(items[0].TitleIsPlainText);
  EXPECT_EQ(items[0].Description, longText);
  EXPECT_EQ(items[0].Link, "");
  EXPECT_EQ(items[1].Title, "rich");
  EXPECT_EQ(items[1].Description, "<p>rich</p>");
  EXPECT_FALSE(items[1].DescriptionIsPlainText);
  // A guid without isPermaLink counts as a permanent link, so it stands in for the missing link
  // element.
  EXPECT_EQ(items[1].Link, "http://a.example/p/1");
  // With isPermaLink='false' the guid is passed over, and the first enclosure gives the link.
  EXPECT_EQ(items[2].Link, "http://a.example/a.mp3");
  EXPECT_EQ(items[2].Description, "");
  // Enclosures keep document order, and an attribute that was not given becomes an empty string.
  EXPECT_THAT(items[2].Enclosures,
              testing::ElementsAre(HeadlineEnclosure{"http://a.example/a.mp3", "audio/mpeg", "123"},
                                   HeadlineEnclosure{"http://a.example/b.ogg", "", ""}));
  EXPECT_EQ(items[3].Title, "only media");
  EXPECT_TRUE(items[3].DescriptionIsPlainText);
  // The attribute says permanent link, yet a tag URI is no address to open, so the link stays
  // empty.
  EXPECT_EQ(items[3].Link, "");
  // Media RSS named without its final slash.
  EXPECT_EQ(
      Items("<rss xmlns:m='http://search.yahoo.com/mrss'><channel><item><title>t</title>"
            "<m:content url='http://a.example/p.jpg' type='image/jpeg'/></item></channel></rss>")
          .at(0)
          .Enclosures,
      (std::vector<HeadlineEnclosure>{{"http://a.example/p.jpg", "image/jpeg", ""}}));
  // Neither a title nor text to show.
  EXPECT_EQ(Items(Rss("<item><description> <img src='x'/> </description></item>"))[0].Title,
            "(no title)");
}

TEST(Published, aVideoSitesAtomEntryOpensWithItsMediaGroup) {
  // Its description is in media:group alone.
  const HeadlineDetails video = Items(DataFile("video-atom.xml")).at(0);
  EXPECT_EQ(video.Description, "What the video shows");
  // The flag tells later steps to show the characters as they are and not to read them as markup.
  EXPECT_TRUE(video.DescriptionIsPlainText);
  EXPECT_EQ(video.Link, "http://127.0.0.1/watch?v=1");
  EXPECT_THAT(video.Enclosures,
              testing::ElementsAre(HeadlineEnclosure{"http://127.0.0.1/1.mp4", "video/mp4", "9"},
                                   HeadlineEnclosure{"http://127.0.0.1/v/1",
                                                     "application/x-shockwave-flash", "77"}));
}

TEST(Published, linksResolveAgainstTheNearestBase) {
  // Bases nest. The first entry's '2026/' is resolved against the feed's base, and both its link
  // and its enclosure are resolved against the result, so '../audio/1.mp3' climbs out of 2026 into
  // blog. The second entry has only the feed's base, and its '/about' replaces the whole path. The
  // third entry's absolute base replaces the feed's.
  const auto atom = Items(
      "<feed xmlns='http://www.w3.org/2005/Atom' xml:base='http://a.example/blog/'>"
      "<entry xml:base='2026/'><title>1</title><link href='first-post.html'/>"
      "<link rel='enclosure' href='../audio/1.mp3'/></entry>"
      "<entry><title>2</title><link href='/about'/></entry>"
      "<entry xml:base='http://b.example/x/'><title>3</title><link href='http://c.example/y'/>"
      "</entry></feed>");
  ASSERT_EQ(atom.size(), 3u);
  EXPECT_EQ(atom[0].Link, "http://a.example/blog/2026/first-post.html");
  EXPECT_EQ(atom[0].Base, "http://a.example/blog/2026/");
  EXPECT_EQ(atom[0].Enclosures.at(0).Url, "http://a.example/blog/audio/1.mp3");
  EXPECT_EQ(atom[1].Link, "http://a.example/about");
  EXPECT_EQ(atom[1].Base, "http://a.example/blog/");
  EXPECT_EQ(atom[2].Link, "http://c.example/y");
  EXPECT_EQ(atom[2].Base, "http://b.example/x/");
  // Without xml:base, the feed file's own address.
  const auto rss = Items(Rss("<item><title>t</title><link> posts/1.html </link></item>"
                             "<item><title>u</title><link> http://a.example/ </link></item>"),
                         "/feeds/site/rss.xml");
  // The source path is first made a file URL, then the trimmed link replaces its last segment,
  // rss.xml.
  EXPECT_EQ(rss[0].Link, "file:///feeds/site/posts/1.html");
  EXPECT_EQ(rss[0].Base, "file:///feeds/site/rss.xml");
  // An absolute link stays exactly as written.
  EXPECT_EQ(rss[1].Link, " http://a.example/ ");
  // A base longer than any address is left out, as is such an enclosure.
  const std::string huge = "http://a.example/" + std::string(20000, 'x') + "/";
  const std::string item = "<item xml:base='" + huge + "'><title>t</title><link>p</link>" +
                           "<enclosure url='" + huge + std::string(50000, 'y') + "'/></item>";
  const auto bounded = Items(Rss(item), "/f.xml");
  // With the long xml:base left out, the link falls back on the source /f.xml and is resolved as
  // if the attribute were absent.
  EXPECT_EQ(bounded.at(0).Link, "file:///p");
  EXPECT_TRUE(bounded.at(0).Enclosures.empty());
}

TEST(Published, atom03AndBase64ContentRead) {
  const auto old = Items(DataFile("atom03.xml"));
  ASSERT_EQ(old.size(), 3u);
  EXPECT_EQ(old[0].DateText, "2004-01-01T00:00:00Z");
  EXPECT_EQ(old[0].Description, "<p>escaped</p>");
  EXPECT_FALSE(old[0].DescriptionIsPlainText);
  EXPECT_EQ(old[1].Title, "Base");
  EXPECT_TRUE(old[1].TitleIsPlainText);
  EXPECT_EQ(old[1].Description, "<b>b</b>");
  // The dates come out in different forms, one with a time and one without: DateText is not
  // brought into a common format.
  EXPECT_EQ(old[1].DateText, "2004-01-03");
  EXPECT_EQ(old[2].Description, "<i>xml</i>");
  // Atom 1.0 content of a media type: base64 unless text or XML; bytes that
  // are no text show nothing.
  const struct {
    const char* type;
    const char* content;
    const char* shown;
  } media[] = {{"application/json", "eyJhIjog\nMX0=", "{\"a\": 1}"},
               {"text/csv", "a,b", "a,b"},
               {"image/png", "iVBORw0KGgo=", ""}};
  // The JSON row is decoded although its base64 is broken by a line end, the CSV row is taken
  // literally because its type is text, and the image row shows an empty description instead of
  // raw bytes.
  for (const auto& m : media) {
    const auto entry = Items(std::string("<feed xmlns='http://www.w3.org/2005/Atom'><entry>") +
                             "<title>B</title><content type='" + m.type + "'>" + m.content +
                             "</content></entry></feed>");
    EXPECT_EQ(entry.at(0).Description, m.shown) << m.type;
  }
}

TEST(Published, everyEmptyListingSaysWhyOrLists) {
  // The default namespace is a parameter because it is what tells the RDF versions of RSS apart;
  // the items carry no prefix and so belong to it.
  const auto rdf = [](const std::string& ns, const std::string& body) {
    return "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' xmlns='" + ns + "'>" +
           body + "</rdf:RDF>";
  };
  // RSS 1.0 puts items beside the channel, but an item inside it has to be listed as well.
  EXPECT_EQ(Items(rdf("http://purl.org/rss/1.0/",
                      "<channel><title>C</title><item><title>inside</title></item></channel>"))
                .at(0)
                .Title,
            "inside");
  EXPECT_EQ(Items(rdf("http://channel.netscape.com/rdf/simple/0.9/",
                      "<channel><title>C</title></channel><item><title>0.90</title></item>"))
                .at(0)
                .Title,
            "0.90");
  // The lengths 20 and 16 are needed because the literals contain zero bytes, at the first of
  // which a string built without a length would end. The first text opens with a byte order mark
  // whose first two bytes equal the UTF-16LE mark, so four bytes have to be looked at. The second
  // has no mark and shows its order only by where the zeros stand.
  for (const std::string& utf32 : {std::string("\xFF\xFE\0\0<\0\0\0r\0\0\0/\0\0\0>\0\0\0", 20),
                                   std::string("\0\0\0<\0\0\0r\0\0\0/\0\0\0>", 16)}) {
    EXPECT_THAT(testsupport::ParseFailure(utf32, "f.xml"),
                testing::MatchesRegex("The feed's encoding UTF-32[LB]E is not supported"));
  }
}

// The fixed text of a document, fed whole and fed in every split.
std::string Fixed(std::string_view text, Units units, std::size_t split) {
  // One object has to see both pieces, since a reference may begin in the first and end in the
  // second. Finish comes last and gives out what was held back: a final '&' can be judged only
  // once no more text can follow. A split at 0 or at the full size makes one piece empty.
  feeds::PublisherFixes fixes(units);
  std::string out(fixes.Fix(text.substr(0, split)));
  out += fixes.Fix(text.substr(split));
  out += fixes.Finish();
  return out;
}

// Each byte gets a zero high byte, which is right for ASCII only; the cases below hold nothing
// else.
std::string Utf16Le(std::string_view text) {
  std::string out;
  for (const char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

TEST(Published, publisherErrorsAreMendedAlikeWhereverTheBytesSplit) {
  // A bare '&' is escaped and a known HTML name becomes a number, but only outside CDATA, comments
  // and processing instructions. '&undeclared;' and '&#bad;' are left for the parser to judge. The
  // document's own declarations win: nbsp stays where the DTD defines it, while eacute beside it
  // is replaced. In the last row '%p;' may bring in declarations that are not visible here, so
  // eacute stays too.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<a href='x?a=1&b=2&amp;c'>Q & A &nbsp;&copy;&#160;&#x26;&#bad;&nbsp</a>",
       "<a href='x?a=1&amp;b=2&amp;c'>Q &amp; A &#160;&#169;&#160;&#x26;&#bad;&amp;nbsp</a>"},
      {"<![CDATA[a & b &nbsp;]]><!-- & --><?pi & ?>&undeclared;&",
       "<![CDATA[a & b &nbsp;]]><!-- & --><?pi & ?>&undeclared;&amp;"},
      {"<!DOCTYPE r [<!ENTITY nbsp '&#32;'>]><r>&nbsp;&eacute;</r>",
       "<!DOCTYPE r [<!ENTITY nbsp '&#32;'>]><r>&nbsp;&#233;</r>"},
      {"<!DOCTYPE r [<!ENTITY % p SYSTEM 'x'> %p;]><r>&eacute;</r>",
       "<!DOCTYPE r [<!ENTITY % p SYSTEM 'x'> %p;]><r>&eacute;</r>"},
  };
  for (const auto& [text, fixed] : cases) {
    // The bound is inclusive, so the loop covers the uncut text at both ends as well as each cut
    // inside a reference or a CDATA mark.
    for (std::size_t split = 0; split <= text.size(); ++split) {
      EXPECT_EQ(Fixed(text, Units::Bytes, split), fixed) << text << " split at " << split;
    }
    const std::string wide = Utf16Le(text);
    // In UTF-16 the odd splits also cut a character between its two bytes.
    for (std::size_t split = 0; split <= wide.size(); ++split)
      EXPECT_EQ(Fixed(wide, Units::Utf16Le, split), Utf16Le(fixed)) << text << " at " << split;
  }
  // XML allows its declaration only at the very start. The blanks are moved behind it, not
  // dropped, so the line numbers of what follows stay the same.
  EXPECT_EQ(feeds::BlanksPastDeclaration("\r\n \n<?xml version='1.0'?><r/>", Units::Bytes),
            "<?xml version='1.0'?>\r\n \n<r/>");
  // Without a declaration there is nothing to move them past, and the text is left alone.
  EXPECT_EQ(feeds::BlanksPastDeclaration("\n<r/>", Units::Bytes), "\n<r/>");
}

TEST(Published, aFeedWithABlankLineBeforeItsDeclarationKeepsItsEncodingAndLines) {
  // The byte E9 is an accented e in ISO-8859-1 but incomplete as UTF-8, so the title comes out
  // right only if the declaration is honoured after the blank lines.
  const auto items = Items(
      "\n\n<?xml version='1.0' encoding='ISO-8859-1'?><rss><channel><item><title>Caf\xE9"
      "</title></item></channel></rss>");
  EXPECT_EQ(items.at(0).Title, "Caf\u00e9");
  EXPECT_THAT(testsupport::ParseFailure("\n<?xml version='1.0'?>\n<rss>\n</channel></rss>", ""),
              testing::HasSubstr("at line 3"));
}

TEST(Published, theItemStreamCarriesEnclosuresAndTheOtherTexts) {
  feeds::FeedItem item;
  item.title = {feeds::ItemText::State::PlainText, "t"};
  item.content = {feeds::ItemText::State::Present, "<p>c</p>"};
  item.base = {feeds::ItemText::State::PlainText, "http://a.example/"};
  item.enclosures = {{"http://a.example/1.mp3", "audio/mpeg", "12"}, {"u", "", ""}};
  feeds::ItemStreamWriter writer;
  writer.Item(item);
  // An item with nothing set follows a full one, to show that enclosures do not spill over into
  // the next item.
  writer.Item(feeds::FeedItem{});
  // The count matches the two items written above it, and the stream is taken only after End.
  writer.Count(2);
  writer.End(std::nullopt);
  const std::string stream = writer.Take();
  const auto document = feeds::ItemStreamReader::Read(stream, nullptr);
  ASSERT_EQ(document->listed.size(), 2u);
  const feeds::FeedItem& read = document->listed[0];
  EXPECT_EQ(read.content.text, "<p>c</p>");
  EXPECT_EQ(read.base.text, "http://a.example/");
  // A text that was never set is read back as absent, not as present and empty.
  EXPECT_EQ(read.otherLink.state, feeds::ItemText::State::Absent);
  ASSERT_EQ(read.enclosures.size(), 2u);
  EXPECT_EQ(read.enclosures[0].url, "http://a.example/1.mp3");
  EXPECT_EQ(read.enclosures[0].type, "audio/mpeg");
  EXPECT_EQ(read.enclosures[0].length, "12");
  EXPECT_EQ(read.enclosures[1].url, "u");
  EXPECT_TRUE(document->listed[1].enclosures.empty());
  // A record of another text before any item breaks the stream.
  EXPECT_THROW(feeds::ItemStreamReader::Read(stream.substr(stream.find('M')), nullptr),
               feeds::FeedError);
}

TEST(Published, theServersCharsetAndFinalAddressDecide) {
  // The feed declares UTF-8 but its title holds a single Latin-1 byte. Only the charset from the
  // Content-Type header can make it readable, so the header has to win over the declaration.
  testsupport::HttpServer server;
  const std::string feed =
      "<?xml version='1.0' encoding='UTF-8'?><rss><channel><item><title>Caf\xE9</title>"
      "<link>posts/1</link></item></channel></rss>";
  server.Serve("/latin1", testsupport::HttpResponse{
                              200, {{"Content-Type", "text/xml; charset=\"ISO-8859-1\""}}, feed});
  server.Redirect("/moved", "/site/latin1");
  // This header has no quotes, no blank after the semicolon and small letters, the other spelling
  // of the same charset.
  server.Serve("/site/latin1", testsupport::HttpResponse{
                                   200, {{"Content-Type", "text/xml;charset=iso-8859-1"}}, feed});
  const auto titleAndLink = [](const std::string& url) {
    std::optional<RuvoItemTable> table = RuvoItemTable{};
    feeds::ListHeadlines(feeds::LoadRuvoDocument(url), *table, [](std::string_view) {});
    const HeadlineDetails details = feeds::GetHeadlineDetails(table, 0);
    return std::pair(details.Title, details.Link);
  };
  EXPECT_EQ(titleAndLink(server.Url("/latin1")),
            std::pair(std::string("Caf\u00e9"), server.Url("/posts/1")));
  // The link is resolved against the address that answered, /site/latin1. Against the requested
  // /moved it would become /posts/1.
  EXPECT_EQ(titleAndLink(server.Url("/moved")),
            std::pair(std::string("Caf\u00e9"), server.Url("/site/posts/1")));
  // The parameter name matches in any case of letters, and the blanks around ';' and '=' are
  // skipped.
  EXPECT_EQ(feeds::CharsetOfContentType("application/rss+xml ; Charset = windows-1251"),
            "windows-1251");
  EXPECT_EQ(feeds::CharsetOfContentType("text/xml"), "");
}

}  // namespace

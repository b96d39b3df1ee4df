// SPDX-License-Identifier: MIT
// RSS 1.0 and 0.90 and Atom 1.0, read into the same four fields as RSS 2.0,
// and the failure of every document that is no feed.
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "feeds/ruvofeed.h"
#include "feeds/webpage.h"
#include "tests/feeds/parsefailure.h"

namespace {

using feeds::FeedError;
using feeds::RuvoItemTable;
using testsupport::ParseFailure;

// The start tag is left open so that Rdf can add the default namespace, the one thing that tells
// RSS 1.0 from 0.90 here.
constexpr const char* RdfStart =
    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
    "xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:x='urn:other'";

// The body goes after the end of the channel, because in these formats the items are its siblings
// and not its children. The channel's title "C" is what the last test expects as the feed's own
// name.
std::string Rdf(const std::string& body, const std::string& ns = "http://purl.org/rss/1.0/") {
  return std::string(RdfStart) + " xmlns='" + ns + "'><channel><title>C</title></channel>" + body +
         "</rdf:RDF>";
}

// Unprefixed elements in the entries are Atom's, and those with the prefix x belong to a foreign
// namespace and must be ignored. The title "F" is the feed's and must not turn up as an entry's.
std::string Atom(const std::string& entries) {
  return "<feed xmlns='http://www.w3.org/2005/Atom' xmlns:x='urn:other'><title>F</title>" +
         entries + "</feed>";
}

// Every field of one item; nullopt where it has none.
struct Fields {
  // An optional tells a missing field from one that is present but empty, such as the link of an
  // entry with href=''.
  std::optional<std::string> title, link, description;
  // Not optional, since List puts the text for a missing date here.
  std::string date;
  bool operator==(const Fields&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Fields. An item with a title alone prints as {"Two", none, none, "Not Available in Ruvo"}.
void PrintTo(const Fields& f, std::ostream* out) {
  const auto show = [out](const std::optional<std::string>& text) {
    *out << (text ? "\"" + *text + "\"" : std::string("none")) << ", ";
  };
  *out << "{";
  show(f.title);
  show(f.link);
  show(f.description);
  *out << "\"" << f.date << "\"}";
}

// The outcome of one document. An empty failure means that no FeedError was thrown, so tests check
// it beside the items.
struct Listing {
  std::vector<Fields> items;
  std::string failure;
};

// Parses and lists a document, then reads the fields back from the table. The callback's titles
// are dropped because the table holds them too.
Listing List(const std::string& xml, const std::string& source = "") {
  Listing listing;
  RuvoItemTable table;
  try {
    feeds::ListHeadlines(feeds::ParseRuvoDocument(xml, source), table, [](std::string_view) {});
  } catch (const FeedError& e) {
    listing.failure = e.what();
  }
  // Runs after a failure as well, so a test can check that a refused document left no items in the
  // table.
  for (std::size_t position = 0; position < table.size(); ++position) {
    const feeds::FeedItem* item = table.Item(position);
    // Item can give a null pointer, which ends the list early; a test then sees too few items
    // rather than a crash.
    if (item == nullptr) break;
    // The fields are turned into strings here because the Listing outlives the table they come
    // from.
    listing.items.push_back({feeds::TextOf(item->title), feeds::TextOf(item->link),
                             feeds::TextOf(item->description),
                             feeds::TextOf(item->date).value_or(feeds::NoDateText)});
  }
  return listing;
}

// An element counts only in the RSS 1.0 namespace, so the item of x and the one with xmlns='' are
// passed over, as is the title of x inside the first item. The title loses its markup and keeps
// the text, giving "One & only", while the description keeps its tags. Of two dc:date elements the
// first is used.
TEST(Formats, rss10ItemsStandBesideTheChannelInTheirNamespace) {
  const Listing listing =
      List(Rdf("<item rdf:about='a'><x:title>other</x:title><title>One &amp; <b>only</b></title>"
               "<link>http://a.example/1</link><description>&lt;p&gt;D&lt;/p&gt;</description>"
               "<x:date>not dc</x:date><dc:date>2026-12-24</dc:date><dc:date>later</dc:date></item>"
               "<x:item><title>another namespace</title></x:item>"
               "<item xmlns=''><title>no namespace</title></item>"
               "<item><title>Two</title></item>"));
  EXPECT_EQ(listing.failure, "");
  EXPECT_THAT(
      listing.items,
      testing::ElementsAre(Fields{"One & only", "http://a.example/1", "<p>D</p>", "2026-12-24"},
                           Fields{"Two", std::nullopt, std::nullopt, "Not Available in Ruvo"}));
}

TEST(Formats, rss090IsReadInItsOwnNamespace) {
  const std::string ns = "http://my.netscape.com/rdf/simple/0.9/";
  // An RSS 1.0 title in a 0.90 item is another namespace's title.
  const Listing listing =
      List(Rdf("<item><r:title xmlns:r='http://purl.org/rss/1.0/'>1.0</r:title><title>T</title>"
               "<link>L</link><description>D</description></item>",
               ns));
  EXPECT_EQ(listing.failure, "");
  EXPECT_THAT(listing.items, testing::ElementsAre(Fields{"T", "L", "D", "Not Available in Ruvo"}));
  // The root is still RDF, but its default namespace is neither of the two RSS ones, so the item
  // is not taken as an item and the list is empty.
  EXPECT_EQ(List(Rdf("<item><title>T</title></item>", "urn:not-rss")).items.size(), 0u);
}

// The first entry offers a choice for each field: the enclosure is no link to the page, the rel "
// alternate " counts despite its spaces and comes before the later link, the summary goes before
// the content, and published before updated. The second shows what stands in: a link without rel
// counts as alternate, the content serves when there is no summary, and a relative href is given
// as written.
TEST(Formats, atomEntriesGiveTheFourFields) {
  const Listing listing = List(Atom(
      "<entry><x:title>other</x:title><title>First</title>"
      "<link rel='enclosure' href='http://a.example/audio.mp3'/>"
      "<link rel=' alternate ' href='http://a.example/1'/><link href='http://a.example/later'/>"
      "<summary>S</summary><content>C</content>"
      "<published>2026-12-01</published><updated>2026-12-02</updated></entry>"
      "<entry><title>Second</title><link href='/relative'/><content>only content</content>"
      "<x:updated>not atom</x:updated></entry>"
      "<x:entry><title>not an entry</title></x:entry>"));
  EXPECT_EQ(listing.failure, "");
  EXPECT_THAT(
      listing.items,
      testing::ElementsAre(Fields{"First", "http://a.example/1", "S", "2026-12-01"},
                           Fields{"Second", "/relative", "only content", "Not Available in Ruvo"}));
}

TEST(Formats, anAtomEntryWithoutItsLinkTakesAWebAddressId) {
  const struct {
    const char* entry;
    std::optional<std::string> link;
  } cases[] = {
      {"<id>http://a.example/id</id>", "http://a.example/id"},
      {"<id> https://a.example/id\n</id>", " https://a.example/id\n"},
      {"<id>urn:uuid:1225c695</id>", std::nullopt},
      {"<id>HTTP://a.example/</id>", std::nullopt},
      {"<link rel='self' href='http://a.example/self'/><id>http://a.example/id</id>",
       "http://a.example/id"},
      {"<link rel='alternate'/><id>http://a.example/id</id>", "http://a.example/id"},
      {"<link href=''/><id>http://a.example/id</id>", ""},
      {"<x:id>http://a.example/other</x:id>", std::nullopt},
  };
  for (const auto& c : cases) {
    const Listing listing =
        List(Atom("<entry><title>T</title>" + std::string(c.entry) + "</entry>"));
    // An ASSERT, because items[0] on the next line needs an item to be there.
    ASSERT_EQ(listing.items.size(), 1u) << c.entry;
    EXPECT_EQ(listing.items[0].link, c.link) << c.entry;
  }
}

// An item without a title keeps its place in the list, so the positions of those after it do not
// shift.
TEST(Formats, anItemWithoutTitleIsListedAsInRss) {
  const Listing atom =
      List(Atom("<entry><title>1</title></entry><entry><x:title>t</x:title>"
                "</entry><entry><title>3</title></entry>"));
  EXPECT_EQ(atom.failure, "");
  ASSERT_EQ(atom.items.size(), 3u);
  EXPECT_EQ(atom.items[0].title, "1");
  // The entry's only title is in a foreign namespace and it has no other text to use, so the
  // placeholder is listed.
  EXPECT_EQ(atom.items[1].title, "(no title)");
  EXPECT_EQ(atom.items[2].title, "3");
  const Listing rdf = List(Rdf("<item><description>no title</description></item>"));
  EXPECT_EQ(rdf.failure, "");
  ASSERT_EQ(rdf.items.size(), 1u);
  // Not the placeholder, which has parentheses: this is the text of the item's description, taken
  // as its title.
  EXPECT_EQ(rdf.items[0].title, "no title");
}

// Only Atom's text constructs of type text, and its dates, are plain text.
TEST(Formats, plainTextIsToldApartFromMarkup) {
  RuvoItemTable table;
  // The entries swap the kinds. The first has a title of type html and a summary without a type,
  // which means text; the second has a title without a type and content of type xhtml.
  feeds::ListHeadlines(
      feeds::ParseRuvoDocument(Atom("<entry><title type='html'>H</title><summary>S</summary>"
                                    "<updated>U</updated><link href='l'/></entry>"
                                    "<entry><title>T</title><content type='xhtml'>"
                                    "<div xmlns='http://www.w3.org/1999/xhtml'>X</div></content>"
                                    "<link href='l'/></entry>")),
      table, [](std::string_view) {});
  ASSERT_EQ(table.size(), 2u);
  // The three flags are set field by field. One flag for the whole item would be wrong here, where
  // an html title stands beside a plain summary.
  const feeds::HeadlineDetails first = feeds::GetHeadlineDetails(table, 0);
  EXPECT_FALSE(first.TitleIsPlainText);
  EXPECT_TRUE(first.DescriptionIsPlainText);
  EXPECT_TRUE(first.DateIsPlainText);
  const feeds::HeadlineDetails second = feeds::GetHeadlineDetails(table, 1);
  EXPECT_TRUE(second.TitleIsPlainText);
  EXPECT_FALSE(second.DescriptionIsPlainText);
  // The div that wraps XHTML content is not part of the text, so only "X" is left.
  EXPECT_EQ(second.Description, "X");
  EXPECT_EQ(second.DateText, "Not Available in Ruvo");
  RuvoItemTable rss;
  feeds::ListHeadlines(
      feeds::ParseRuvoDocument("<rss><channel><item><title>T</title><link>l</link><description>d"
                               "</description><pubDate>p</pubDate></item></channel></rss>"),
      rss, [](std::string_view) {});
  const feeds::HeadlineDetails rssDetails = feeds::GetHeadlineDetails(rss, 0);
  // RSS does not say whether a field is text or markup, so none of its fields is flagged as plain,
  // not even the date.
  EXPECT_FALSE(rssDetails.TitleIsPlainText || rssDetails.DescriptionIsPlainText ||
               rssDetails.DateIsPlainText);
}

// An entity's content is part of the text it stands in, read once however
// often it is referenced; elements written inside it are never items or
// fields.
TEST(Formats, entitiesStayTextsNeverStructure) {
  struct Case {
    const char* name;
    std::string xml;
    std::vector<Fields> items;
  };
  // The XML parser resolves &#38; when it reads the declaration, so the value of e is "a&amp;b",
  // and a reference to it gives the text "a&b". The entities more and inner hold whole elements,
  // which must not become an item or a title.
  const std::string rssEntities =
      "<!DOCTYPE rss [<!ENTITY e \"a&#38;amp;b\"><!ENTITY more \"<item><title>hidden</title>"
      "</item>\"><!ENTITY inner \"<title>not a title</title>\">]>\n";
  // The entity two refers to m twice, so &two; has to give the bold text and its line break two
  // times over. The entity base is used inside an href, where it must be filled in as well.
  const std::string atomEntities =
      "<!DOCTYPE feed [<!ENTITY m \"<b class='x'>bold</b><br/>\"><!ENTITY base "
      "\"http://a.example\"><!ENTITY two \"&m;&m;\">]>\n";
  // In the second case &inner; stands before the real title, so a reader that looked into entities
  // for fields would take "not a title" instead. The title "&e;-&e;" becomes "a&b-a&b". In the
  // third, nested and repeated markup is written out at each reference, with <br/> as <br> and the
  // class in double quotes.
  const std::vector<Case> cases = {
      {"an entity of an item is no item",
       rssEntities + "<rss><channel>&more;<item><title>t</title><link>l</link>"
                     "<description>d</description></item></channel></rss>",
       {{"t", "l", "d", feeds::NoDateText}}},
      {"an entity referenced again gives the same text",
       rssEntities + "<rss><channel><item>&inner;<title>&e;-&e;</title><link>l</link>"
                     "<description>&e;&e;&e;</description></item></channel></rss>",
       {{"a&b-a&b", "l", "a&ba&ba&b", feeds::NoDateText}}},
      {"an entity's markup inside xhtml, nested and again",
       atomEntities +
           "<feed xmlns='http://www.w3.org/2005/Atom'><entry><title>T</title>"
           "<link href='&base;/e'/><summary type='xhtml'><div xmlns='http://www.w3.org/1999/"
           "xhtml'>x &m; y &two;</div></summary></entry></feed>",
       {{"T", "http://a.example/e",
         "x <b class=\"x\">bold</b><br> y <b class=\"x\">bold</b><br><b class=\"x\">bold</b><br>",
         feeds::NoDateText}}},
  };
  for (const Case& c : cases) {
    const Listing listing = List(c.xml);
    EXPECT_EQ(listing.failure, "") << c.name;
    EXPECT_EQ(listing.items, c.items) << c.name;
  }
}

// XHTML content is written as HTML: an empty element HTML writes without an
// end tag loses it, and SVG's image, which is no such element, keeps it (an
// image left open would take in what follows it).
TEST(Formats, xhtmlEmptyElementsAreWrittenAsHtmlWritesThem) {
  // br and basefont lose their end tags, while the empty p keeps its own because HTML does not
  // count it among the elements without one. The namespace declarations and the outer div are not
  // written.
  const Listing listing = List(
      "<feed xmlns='http://www.w3.org/2005/Atom'><entry><title>T</title><link href='l'/>"
      "<content type='xhtml'><div xmlns='http://www.w3.org/1999/xhtml'>a<br/><basefont/>"
      "<p></p><svg xmlns='http://www.w3.org/2000/svg'><image href='x.png'/><text>t</text></svg>"
      "</div></content></entry></feed>");
  ASSERT_EQ(listing.items.size(), 1u);
  EXPECT_EQ(listing.items[0].description,
            "a<br><basefont><p></p><svg><image href=\"x.png\"></image><text>t</text></svg>");
}

TEST(Formats, aDocumentOfAnotherRootSaysWhatItIs) {
  // The common end of the messages for an unknown root. OPML lists and web pages have their own
  // advice, so their cases do not use it.
  const std::string tail =
      ", not the rss, RDF or feed element of an RSS or Atom feed. Give the address of a feed "
      "instead.";
  // The root element alone decides, so a note with an item in it is refused, and so is a feed or
  // RDF root outside its namespace. The message gives the name as written, prefix included, and
  // adds the namespace only if there is one.
  const struct {
    std::string xml;
    std::string failure;
  } cases[] = {
      {"<note><item><title>x</title></item></note>",
       "doc.xml is not a feed: its root element is note" + tail},
      {"<feed><entry><title>no namespace</title></entry></feed>",
       "doc.xml is not a feed: its root element is feed" + tail},
      {"<feed xmlns='urn:atom-like'><entry><title>Atom 0.2</title></entry></feed>",
       "doc.xml is not a feed: its root element is feed in the namespace urn:atom-like" + tail},
      {"<r:rss xmlns:r='urn:r'><channel/></r:rss>",
       "doc.xml is not a feed: its root element is r:rss in the namespace urn:r" + tail},
      {"<RDF><item><title>no namespace</title></item></RDF>",
       "doc.xml is not a feed: its root element is RDF" + tail},
      {"<opml version='2.0'><body><outline xmlUrl='http://a.example/f'/></body></opml>",
       "doc.xml is not a feed: it is an OPML list of feeds. Give the address of one of the feeds "
       "it lists instead."},
      {"<html xmlns='http://www.w3.org/1999/xhtml'><head><title>Page</title></head></html>",
       "doc.xml is not a feed: it is an HTML web page. Give the address of the site's RSS or "
       "Atom feed instead; this page names none."},
  };
  for (const auto& c : cases) {
    const Listing listing = List(c.xml, "doc.xml");
    EXPECT_EQ(listing.failure, c.failure) << c.xml;
    EXPECT_TRUE(listing.items.empty()) << c.xml;
  }
  // Without a source the message speaks of "The document" instead of an address.
  EXPECT_EQ(List("<note/>").failure, "The document is not a feed: its root element is note" + tail);
}

TEST(Formats, aWebPageNamesTheFeedsItLinksTo) {
  // Unquoted attributes make this page broken as XML, so its links have to be found by reading it
  // as HTML. Each link tests one rule: rel must contain the word alternate, the type must be a
  // feed's, letter case, spaces and a charset aside, and an empty href is skipped.
  const std::string page =
      "<!DOCTYPE html>\n<html lang=en><head><title>Blog</title>"
      "<link rel=alternate type=application/rss+xml href=/feed.xml>"
      "<link rel='alternate' type='text/html' href='/other.html'>"
      "<link rel='stylesheet' type='application/rss+xml' href='/not-alternate.xml'>"
      "<link rel='Alternate home' type=' Application/Atom+XML; charset=utf-8' href=' atom.xml '>"
      "<link rel=alternate type=application/rss+xml href='http://feeds.example/f?a=1&amp;b=2'>"
      "<link rel=alternate type=application/rss+xml href='/feed.xml'>"
      "<link rel=alternate type=application/rss+xml href=''>"
      "</head><body><p>text</body></html>";
  // Addresses are resolved against the page's own: "/feed.xml" starts at the host, and "atom.xml"
  // stays in /posts/. The second /feed.xml is not named again, and &amp; in an href is read as a
  // plain ampersand.
  EXPECT_EQ(ParseFailure(page, "http://blog.example/posts/index.html"),
            "http://blog.example/posts/index.html is not a feed: it is an HTML web page. The page "
            "names its feeds: http://blog.example/feed.xml, http://blog.example/posts/atom.xml, "
            "http://feeds.example/f?a=1&b=2. Give one of those addresses instead.");
  EXPECT_EQ(ParseFailure("<html><head><link rel=alternate type=application/atom+xml "
                         "href=a.atom></head></html>",
                         "/srv/site/index.html"),
            "/srv/site/index.html is not a feed: it is an HTML web page. The page names its feed: "
            "file:///srv/site/a.atom. Give that address instead.");
  // A page that is well-formed XHTML names its feeds too.
  EXPECT_EQ(List("<html xmlns='http://www.w3.org/1999/xhtml'><head><link rel='alternate' "
                 "type='application/rss+xml' href='rss'/></head></html>",
                 "https://a.example/")
                .failure,
            "https://a.example/ is not a feed: it is an HTML web page. The page names its feed: "
            "https://a.example/rss. Give that address instead.");
}

TEST(Formats, htmlIsToldByItsStart) {
  // A byte order mark, white space, an XML declaration and comments may come before the first tag.
  // The name has to be complete: "htmlx" is another name, and "<html" at the end of the text is
  // not yet a tag. The "--" inside a comment does not end it, and a comment that is never closed
  // hides the tag after it.
  const struct {
    const char* head;
    bool html;
  } cases[] = {
      {"<!DOCTYPE html>", true},
      {"\xEF\xBB\xBF \r\n<!doctype HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">", true},
      {"<?xml version='1.0'?><!-- a -- comment --><HTML lang=en>", true},
      {"<head><meta charset=utf-8>", true},
      {"<body onload=x>", true},
      {"<!DOCTYPE htmlx>", false},
      {"<!DOCTYPE rss>", false},
      {"<rss version=2.0>", false},
      {"<html", false},
      {"<!-- never closed <html>", false},
      {"text <html>", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(feeds::BeginsAsHtml(c.head), c.html) << c.head;
  // A broken page is told as a page; a broken document of another start as broken XML.
  EXPECT_EQ(ParseFailure("<body><p>one<p>two</body>", "p.html"),
            "p.html is not a feed: it is an HTML web page. Give the address of the site's RSS or "
            "Atom feed instead; this page names none.");
  EXPECT_THAT(ParseFailure("<rss><channel><p>one</channel></rss>", "f.xml"),
              testing::StartsWith("The feed is not well-formed XML: the end tag </channel> at "
                                  "line 1 does not close the element <p> opened at line 1."));
}

// The sources are looked up as paths from the working directory, so the test needs that no such
// files exist there.
TEST(Formats, addressesThatNameNothingSaySo) {
  const std::string noAddress =
      "No feed address was given. Type the address of a feed, beginning with http:// or "
      "https://, or the path of a feed file, then click Vorch.";
  const struct {
    std::string source;
    std::string failure;
  } cases[] = {
      {"", noAddress},
      {"   ", noAddress},
      {"127.0.0.1:8080/feed.xml",
       "There is no file 127.0.0.1:8080/feed.xml, and it is no web address: a web address "
       "begins with http:// or https://. Check the address, or write it as "
       "http://127.0.0.1:8080/feed.xml. (system: No such file or directory)"},
      {"news.example/rss",
       "There is no file news.example/rss, and it is no web address: a web address begins with "
       "http:// or https://. Check the address, or write it as http://news.example/rss. (system: "
       "No such file or directory)"},
      {"no-such-folder/feed.xml",
       "There is no file no-such-folder/feed.xml, and it is no web address: a web address begins "
       "with http:// or https://. Check the address. (system: No such file or directory)"},
  };
  for (const auto& c : cases) {
    try {
      feeds::LoadRuvoDocument(c.source);
      // Without this line a source that loaded by mistake would pass the test, since the
      // comparison is made only in the catch.
      ADD_FAILURE() << "loaded " << c.source;
    } catch (const FeedError& e) {
      EXPECT_EQ(e.what(), c.failure) << c.source;
    }
  }
}

}  // namespace

namespace {

// A feed's own name: the channel's title in RSS, the feed's in Atom, as a
// reader sees it; an item's title never stands in for it.
TEST(Formats, readsTheFeedsOwnTitle) {
  // A title of nullopt means that the feed has no name of its own, which must not be filled from
  // the item's title "I".
  struct Case {
    const char* name;
    std::string xml;
    std::optional<std::string> title;
  };
  // In RSS the title is taken as markup: the entity is resolved, the tags go and the spaces around
  // it are trimmed. In Atom the type decides: without one, "a &lt;b&gt; c" is text and keeps its
  // angle brackets, while with type html the same kind of escapes are tags and are removed,
  // leaving "Mine". The title may also come after the items.
  const Case cases[] = {
      {"RSS 2.0",
       "<rss><channel><title> Kitchen &amp; <b>blog</b> </title><item><title>I</title>"
       "</item></channel></rss>",
       "Kitchen & blog"},
      {"RSS 2.0 after its items, with an entity",
       "<!DOCTYPE rss [<!ENTITY n 'News'>]><rss><channel><item><title>I</title></item>"
       "<title>&n; here</title></channel></rss>",
       "News here"},
      {"RSS 2.0 without one", "<rss><channel><item><title>I</title></item></channel></rss>",
       std::nullopt},
      {"RSS 1.0", Rdf("<item><title>I</title></item>"), "C"},
      {"Atom text keeps its angle brackets",
       "<feed xmlns='http://www.w3.org/2005/Atom'><title>a &lt;b&gt; c</title><entry><title>I"
       "</title></entry></feed>",
       "a <b> c"},
      {"Atom html",
       "<feed xmlns='http://www.w3.org/2005/Atom'><entry><title>I</title></entry>"
       "<title type='html'>&lt;i&gt;Mine&lt;/i&gt;</title></feed>",
       "Mine"},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failure of either check below.
    SCOPED_TRACE(c.name);
    const auto document = feeds::ParseRuvoDocument(c.xml, "feed.xml");
    EXPECT_EQ(document->channelTitle, c.title);
    // Each case has one item, so finding the feed's title must neither lose that item nor list the
    // channel as another.
    EXPECT_EQ(document->listed.size(), 1u);
  }
}

}  // namespace

// SPDX-License-Identifier: MIT
#include "pages/pages.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/isolatedjob.h"
#include "feeds/ruvofeed.h"

namespace {

using feeds::HeadlineDetails;
using pages::HeadlinePageText;

// A page as the program writes it, from tests/data/pages.
std::string PageFile(const char* name) {
  const std::string path = std::string(REZI_TEST_DATA_DIR) + "/pages/" + name;
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << "cannot open " << path;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The item whose page headline.htm holds.
const HeadlineDetails PageFileItem{"Ruvo title", "https://news.example.org/story?id=7",
                                   "Tue, 01 Jun 2021 10:00:00 GMT", "A short description."};

using Replacement = std::pair<std::string_view, std::string_view>;

// The page file with each text replaced, in page order, by another.
std::string PageFileWith(const char* name, std::initializer_list<Replacement> replacements) {
  std::string page = PageFile(name);
  std::size_t from = 0;
  for (const auto& [fixed, text] : replacements) {
    const std::size_t at = page.find(fixed, from);
    if (at == std::string::npos) {
      ADD_FAILURE() << name << " lacks " << fixed << " after offset " << from;
      return page;
    }
    page.replace(at, fixed.size(), text);
    from = at + text.size();
  }
  return page;
}

// headline.htm with each field of its item replaced by the literal text
// given for it.
std::string HeadlinePage(std::string_view link, std::string_view title, std::string_view date,
                         std::string_view description) {
  return PageFileWith("headline.htm", {{PageFileItem.Link, link},
                                       {PageFileItem.Title, title},
                                       {PageFileItem.DateText, date},
                                       {PageFileItem.Description, description}});
}

// welcome.htm, written for https://www.example.org, with the website's
// address and then its link text replaced.
std::string WelcomePage(std::string_view url, std::string_view linkText) {
  return PageFileWith("welcome.htm",
                      {{"https://www.example.org", url}, {"www.example.org", linkText}});
}

// An item and the whole page expected for it.
struct PageCase {
  const char* name;
  HeadlineDetails details;
  std::string expected;
};

template <std::size_t N>
void ExpectPages(const PageCase (&cases)[N]) {
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HeadlinePageText(c.details), c.expected);
  }
}

TEST(Pages, headlinePageHoldsEveryLineWithCrLf) {
  const std::string page = HeadlinePageText(PageFileItem);
  EXPECT_EQ(page, PageFile("headline.htm"));
  std::size_t crLf = 0;
  for (std::size_t at = page.find("\r\n"); at != std::string::npos;
       at = page.find("\r\n", at + 2)) {
    ++crLf;
  }
  EXPECT_EQ(crLf, 59u);
  EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 59);
}

// The fields as the feed gives them: markup, ampersands and line ends stay.
TEST(Pages, headlinePageInsertsFieldsAsTheyCome) {
  const PageCase cases[] = {
      {"item without a date",
       {"T", "http://a.example/", feeds::NoDateText, "D"},
       HeadlinePage("http://a.example/", "T", "Not Available in Ruvo", "D")},
      {"empty description gives an empty line 54",
       {"T", "http://a.example/", "d", ""},
       HeadlinePage("http://a.example/", "T", "d", "")},
      {"markup and ampersands are kept",
       {"Fish &amp; Chips & <b>Peas</b> 1 < 2", "http://a.example/?a=1&b=2", "<i>today</i>",
        "<p>One <a href=\"http://b.example/\">link</a> &copy; <img src=\"x.png\" alt=\"\"></p>"},
       HeadlinePage("http://a.example/?a=1&b=2", "Fish &amp; Chips & <b>Peas</b> 1 < 2",
                    "<i>today</i>",
                    "<p>One <a href=\"http://b.example/\">link</a> &copy; <img src=\"x.png\" "
                    "alt=\"\"></p>")},
      {"line ends inside fields are written unchanged",
       {"two\nlines", "http://a.example/", "d\r\n", "first\r\nsecond\nthird\r"},
       HeadlinePage("http://a.example/", "two\nlines", "d\r\n", "first\r\nsecond\nthird\r")},
      {"a quote in the link stays inside its attribute",
       {"T", "http://a.example/it's' onmouseover='x", "d", "D"},
       HeadlinePage("http://a.example/it&#39;s&#39; onmouseover=&#39;x", "T", "d", "D")},
      {"a script link is left empty, a script element removed",
       {"T", "javascript:alert(1)", "d", "before<script>alert(1)</script>after"},
       HeadlinePage("", "T", "d", "beforeafter")},
  };
  ExpectPages(cases);
}

// Plain text is escaped so that it shows as written; markup is sanitized.
TEST(Pages, plainTextFieldsShowAsWritten) {
  HeadlineDetails plain{"AT&T <b>", "http://a.example/?a=1&b=2", "1 < 2 \x1b",
                        "<script>x()</script> &amp;"};
  plain.TitleIsPlainText = plain.DateIsPlainText = plain.DescriptionIsPlainText = true;
  HeadlineDetails titleOnly = plain;
  titleOnly.DateIsPlainText = titleOnly.DescriptionIsPlainText = false;
  const PageCase cases[] = {
      {"every text plain", plain,
       HeadlinePage("http://a.example/?a=1&b=2", "AT&amp;T &lt;b&gt;", "1 &lt; 2 &#27;",
                    "&lt;script&gt;x()&lt;/script&gt; &amp;amp;")},
      {"only the title plain", titleOnly,
       HeadlinePage("http://a.example/?a=1&b=2", "AT&amp;T &lt;b&gt;", "1 < 2 &#27;", " &amp;")},
  };
  ExpectPages(cases);
}

// An Atom text reaches the page as its type says: text shown as written,
// html as markup, xhtml as the markup inside its div.
TEST(Pages, atomTextsShowAsTheirTypeSays) {
  struct Case {
    const char* name;
    std::string title, summary;
    std::string pageTitle, pageDescription;
  };
  const Case cases[] = {
      {"text by default", "<title>AT&amp;T &lt;b&gt;</title>",
       "<summary>1 &lt; 2 &amp; <![CDATA[<i>]]></summary>", "AT&amp;T &lt;b&gt;",
       "1 &lt; 2 &amp; &lt;i&gt;"},
      {"text named", "<title type='text'>a &lt;br&gt; b</title>",
       "<summary type=' text '>x</summary>", "a &lt;br&gt; b", "x"},
      {"html", "<title type='html'>&lt;b&gt;Bold&lt;/b&gt; &amp;amp;</title>",
       "<summary type='html'><![CDATA[<p>One<script>x()</script></p>]]></summary>",
       "<b>Bold</b> &amp;", "<p>One</p>"},
      {"xhtml",
       "<title type='xhtml'><div xmlns='http://www.w3.org/1999/xhtml'>A <b>bold</b> "
       "&amp; &lt;co&gt;</div></title>",
       "<summary type='xhtml'>\n <div xmlns='http://www.w3.org/1999/xhtml'><p "
       "class='a'>x<br/>y<!-- c --></p><x:p xmlns:x='http://www.w3.org/1999/xhtml'>q &quot;"
       "</x:p><img src='i.png' alt='1 &gt; 0'/><span/></div>\n</summary>",
       "A <b>bold</b> &amp; &lt;co&gt;",
       "<p class=\"a\">x<br>y</p><p>q \"</p><img src=\"i.png\" alt=\"1 &gt; 0\"><span></span>"},
      // Well-formed XML whose HTML parse closes the page's cell and table:
      // the end tags that would go.
      {"xhtml closing the page's table",
       "<title type='xhtml'><div xmlns='http://www.w3.org/1999/xhtml'><table><table/></table>"
       "News</div></title>",
       "<summary type='xhtml'><div xmlns='http://www.w3.org/1999/xhtml'><table><tr><td>"
       "<table><table/></table></td></tr></table><h2>FAKE TITLE</h2></div></summary>",
       "<table><table></table>News",
       "<table><tr><td><table><table></table></table><h2>FAKE TITLE</h2>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = feeds::ParseRuvoDocument(
        "<feed xmlns='http://www.w3.org/2005/Atom'><entry>" + c.title +
        "<link href='http://a.example/e'/><updated>2026-12-24T10:00:00Z</updated>" + c.summary +
        "</entry></feed>");
    std::optional<feeds::RuvoItemTable> table(std::in_place);
    feeds::ListHeadlines(document, *table, [](std::string_view) {});
    EXPECT_EQ(
        HeadlinePageText(feeds::GetHeadlineDetails(table, 0)),
        HeadlinePage("http://a.example/e", c.pageTitle, "2026-12-24T10:00:00Z", c.pageDescription));
  }
}

// A page is judged in one child of the job helper, whatever its fields hold,
// and a page whose fields the parser has nothing to do in starts none.
TEST(Pages, costsOneChildOrNone) {
  const struct {
    const char* name;
    HeadlineDetails details;
    std::size_t children;
  } cases[] = {
      {"markup in every field, a link with a reference",
       {"<b>T</b>", "http://a.example/?a=1&amp;b=2", "<i>1 June</i>", "<p>D</p>"},
       1},
      {"markup in the description alone",
       {"T &amp; U", "http://a.example/", "1 June", "<p>D</p>"},
       1},
      {"a link with a reference alone", {"T", "http://a.example/?a&b", "1 June", "D"}, 1},
      {"no tag and a link without a reference", {"T & U", "http://a.example/", "1 June", "D"}, 0},
      {"empty fields", {"", "", "", ""}, 0},
      {"tags in plain text",
       {"<b>T</b>", "http://a.example/", "<i>d</i>", "<p>D</p>", true, true, true},
       0},
      {"a field the parser cannot take in bounds, shown as text",
       {std::string(100000, '<') + "b>", "http://a.example/", "<i>d</i>", "<p>D</p>"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = common::JobsStarted();
    HeadlinePageText(c.details);
    EXPECT_EQ(common::JobsStarted() - before, c.children);
  }
}

TEST(Pages, emptyDescriptionFollowsLine53WithTwoLineEnds) {
  const std::string page = HeadlinePageText({"T", "http://a.example/", "d", ""});
  EXPECT_NE(page.find("<td colspan='2' class='bd'>\r\n\r\n</td>\r\n"), std::string::npos);
}

// Fields harmless one by one must not join into live markup in the page.
TEST(Pages, eachFieldStaysInItsSlot) {
  const PageCase cases[] = {
      {"a title ending inside an attribute does not take the date's text as attributes",
       {"News <img src=x alt=\"", "http://a.example/", "\" onerror=\"alert(1)\" x=\"", "D"},
       HeadlinePage("http://a.example/", "News ", "\" onerror=\"alert(1)\" x=\"", "D")},
      {"a title ending in noscript does not make the date live markup",
       {"News<noscript>", "http://a.example/",
        "<p title=\"</noscript><img src=x onerror=alert(1)>\">", "D"},
       HeadlinePage("http://a.example/", "News", "<p title=\"</noscript><img src=x >\">", "D")},
      {"a date ending in textarea does not swallow the page",
       {"T", "http://a.example/", "1 June<textarea>", "<b>D</b>"},
       HeadlinePage("http://a.example/", "T", "1 June", "<b>D</b>")},
      {"a date ending in a comment does not hide the description",
       {"T", "http://a.example/", "1 June<!--", "--><img src=x onerror=alert(1)>"},
       HeadlinePage("http://a.example/", "T", "1 June", "--><img src=x >")},
      {"open svg does not carry over into the next field",
       {"T<svg>", "http://a.example/", "<xmp><img src=x onerror=alert(1)></xmp>", "D"},
       HeadlinePage("http://a.example/", "T", "<xmp><img src=x ></xmp>", "D")},
  };
  ExpectPages(cases);
}

// An item with the four texts and what else it carries.
HeadlineDetails Item(std::string title, std::string link, std::string description,
                     std::string base = {}, std::vector<feeds::HeadlineEnclosure> enclosures = {}) {
  HeadlineDetails details{std::move(title), std::move(link), "d", std::move(description)};
  details.Base = std::move(base);
  details.Enclosures = std::move(enclosures);
  return details;
}

// The line of an enclosure at the address (as written in the page): its
// link, the facts after it, and the player of that kind.
std::string Shown(std::string_view address, std::string_view facts, std::string_view player = {}) {
  std::string line = "<div><a href=\"" + std::string(address) + "\">" + std::string(address) +
                     "</a>" + std::string(facts);
  if (!player.empty()) {
    line += "<br><" + std::string(player) + " controls preload=\"none\" src=\"" +
            std::string(address) + "\"></" + std::string(player) + ">";
  }
  return line + "</div>";
}

// Each enclosure with a web address gets a line after the description: a
// link, its type and size in words, and a player for audio and video that
// loads nothing before it is played.
TEST(Pages, enclosuresFollowTheDescription) {
  const PageCase cases[] = {
      {"audio, video and a document",
       Item("T", "http://a.example/", "D", {},
            {{"https://a.example/ep1.mp3", "audio/mpeg", "12345678"},
             {"http://a.example/clip.mp4", "Video/MP4", ""},
             {"https://a.example/notes.pdf", "application/pdf", "2048"}}),
       HeadlinePage(
           "http://a.example/", "T", "d",
           "D\r\n" + Shown("https://a.example/ep1.mp3", " (audio/mpeg, 12.3 MB)", "audio") +
               "\r\n" + Shown("http://a.example/clip.mp4", " (Video/MP4)", "video") + "\r\n" +
               Shown("https://a.example/notes.pdf", " (application/pdf, 2.0 kB)"))},
      {"texts escaped, sizes in words",
       Item("T", "http://a.example/", "D", {},
            {{"http://a.example/a?x=1&y=\"2'<", "<b>audio</b>/x", "1"},
             {"http://a.example/b", "", "999960"},
             {"http://a.example/c", "", "999"},
             {"http://a.example/d", "", "12 MB"}}),
       HeadlinePage("http://a.example/", "T", "d",
                    "D\r\n" +
                        Shown("http://a.example/a?x=1&amp;y=&quot;2&#39;&lt;",
                              " (&lt;b&gt;audio&lt;/b&gt;/x, 1 byte)") +
                        "\r\n" + Shown("http://a.example/b", " (1.0 MB)") + "\r\n" +
                        Shown("http://a.example/c", " (999 bytes)") + "\r\n" +
                        Shown("http://a.example/d", ""))},
  };
  ExpectPages(cases);
  // Only web addresses are shown, in a link or a player.
  for (const char* refused : {"javascript:alert(1)", "file:///etc/passwd",
                              "data:audio/mpeg;base64,AA==", "ftp://a.example/x.mp3", "rel.mp3"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(
        HeadlinePageText(Item("T", "http://a.example/", "D", {}, {{refused, "audio/mpeg", "1"}})),
        HeadlinePage("http://a.example/", "T", "d", "D"));
  }
}

// Relative addresses in the title and description point where the feed
// meant; absolute ones keep their bytes, and without a base all stay.
TEST(Pages, addressesResolveAgainstTheItemsBase) {
  constexpr const char* base = "http://example.org/blog/feed.xml";
  const PageCase cases[] = {
      {"relative pictures and links, a srcset and an absolute link",
       Item("<img src=\"icon.png\" alt=\"\">T", "http://example.org/blog/1",
            "<a href=\"first-post.html\">1</a> <img src=\"/img/rel.png\" alt=\"r\"> "
            "<img srcset=\"s.png 1x, https://cdn.example/s2.png 2x\"> "
            "<a href='https://other.example/x?a=1&amp;b=2'>abs</a>",
            base),
       HeadlinePage("http://example.org/blog/1",
                    "<img src=\"http://example.org/blog/icon.png\" alt=\"\">T", "d",
                    "<a href=\"http://example.org/blog/first-post.html\">1</a> "
                    "<img src=\"http://example.org/img/rel.png\" alt=\"r\"> "
                    "<img srcset=\"http://example.org/blog/s.png 1x, "
                    "https://cdn.example/s2.png 2x\"> "
                    "<a href='https://other.example/x?a=1&amp;b=2'>abs</a>")},
      {"the date is no place for the item's addresses",
       [] {
         HeadlineDetails details = Item("T", "http://a.example/", "D", "http://example.org/");
         details.DateText = "<img src=\"d.png\">";
         return details;
       }(),
       HeadlinePage("http://a.example/", "T", "<img src=\"d.png\">", "D")},
      {"no base", Item("T", "http://a.example/", "<img src=\"x.png\">"),
       HeadlinePage("http://a.example/", "T", "d", "<img src=\"x.png\">")},
  };
  ExpectPages(cases);
}

// Without a link the title leads nowhere; a link the page refuses keeps
// its empty href.
TEST(Pages, aTitleWithoutALinkStandsAsText) {
  const std::string linked =
      "<a href = '" + PageFileItem.Link + "' target = '_blank'>" + PageFileItem.Title + "</a>";
  const PageCase cases[] = {
      {"no link", Item("<b>T</b>", "", "D"),
       PageFileWith(
           "headline.htm",
           {{linked, "<b>T</b>"}, {PageFileItem.DateText, "d"}, {PageFileItem.Description, "D"}})},
      {"a script link", Item("T", "javascript:alert(1)", "D"), HeadlinePage("", "T", "d", "D")},
  };
  ExpectPages(cases);
}

TEST(Pages, welcomePageLinksToTheWebsite) {
  EXPECT_EQ(pages::WelcomePageText("https://www.example.org"), PageFile("welcome.htm"));
  EXPECT_EQ(pages::WelcomePageText("http://127.0.0.1:8080/about/"),
            WelcomePage("http://127.0.0.1:8080/about/", "127.0.0.1:8080/about/"));
}

TEST(Pages, websiteLinkTextNamesAHomePageByItsHost) {
  const struct {
    const char* url;
    const char* text;
  } cases[] = {
      {"https://www.example.org", "www.example.org"},
      {"https://www.example.org/", "www.example.org"},
      {"http://example.net/home", "example.net/home"},
      {"http://example.net/home/", "example.net/home/"},
      {"https://www.example.org//", "www.example.org//"},
      // The port says which site it is: it stays.
      {"https://www.example.org:8443/", "www.example.org:8443"},
      {"http://127.0.0.1:8080", "127.0.0.1:8080"},
      {"http://[::1]:8080/", "[::1]:8080"},
      {"https://www.example.org:8443/home", "www.example.org:8443/home"},
      // Anything after the host but one '/' keeps the address as it is.
      {"https://www.example.org/?lang=en", "www.example.org/?lang=en"},
      {"https://www.example.org#top", "www.example.org#top"},
      {"https://user@www.example.org/", "user@www.example.org/"},
      {"HTTPS://WWW.EXAMPLE.ORG/", "WWW.EXAMPLE.ORG"},
      // Without a scheme prefix the address is shown as it is.
      {"www.example.org", "www.example.org"},
      {"www.example.org/", "www.example.org/"},
      {"www.example.org/go?to=https://elsewhere.example/",
       "www.example.org/go?to=https://elsewhere.example/"},
      {"https:///", "/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pages::WebsiteLinkText(c.url), c.text) << c.url;
}

TEST(Pages, welcomePageNamesAHomePageWithATrailingSlashByItsHost) {
  EXPECT_EQ(pages::WelcomePageText("https://www.example.org/"),
            WelcomePage("https://www.example.org/", "www.example.org"));
}

}  // namespace

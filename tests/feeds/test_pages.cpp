// SPDX-License-Identifier: MIT
#include "feeds/pages.h"

#include <algorithm>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using feeds::HeadlineDetails;
using feeds::HeadlinePageText;

// Lines 1 to 41 of the headline page; the welcome page differs in line 1 and 30.
std::string HeadLines(std::string_view title, std::string_view dtFontSize) {
  return "<Html><head><title>" + std::string(title) +
         "</title>\r\n"
         "<style type='text/css'>\r\n"
         " <!--\r\n"
         " a:link {\r\n"
         " font-family: Geneva, Arial, Helvetica, sans-serif;\r\n"
         " font-size: 12px;font-weight: bold;\r\n"
         "color: #000000; \r\n"
         " text-decoration: none;\r\n"
         "} \r\n"
         "a:visited { \r\n"
         "font-family: Geneva, Arial, Helvetica, sans-serif; \r\n"
         "font-size: 12px;font-weight: bold; \r\n"
         " color: #000000;\r\n"
         " text-decoration: none; \r\n"
         "} \r\n"
         "a:hover { \r\n"
         "   font-family: Geneva, Arial, Helvetica, sans-serif;\r\n"
         "font-size: 12px;font-weight: bold; \r\n"
         " color: #0000CC;\r\n"
         "text-decoration: none; \r\n"
         "} \r\n"
         " a:active {\r\n"
         "font-family: Geneva, Arial, Helvetica, sans-serif; \r\n"
         "font-size: 12px;font-weight: bold; \r\n"
         " color: #000000; \r\n"
         "text-decoration: none; \r\n"
         "} \r\n"
         ".dt { \r\n"
         " font-family: 'Courier New', Courier, mono;\r\n"
         "font-size: " +
         std::string(dtFontSize) +
         "; font-weight: bold;\r\n"
         "color: #333333; text-align: center; }\r\n"
         " .bd {\r\n"
         "  font-family: Arial, Helvetica, sans-serif;\r\n"
         " font-size: 11px; font-weight: normal; color: #000000;\r\n"
         " text-align: justify; background-color: #E6FCDC; padding-top: 10px;\r\n"
         " padding-right: 5px; padding-bottom: 5px; padding-left: 5px;\r\n"
         "} \r\n"
         "--> \r\n"
         "</style> \r\n"
         "</head>\r\n"
         "<body leftmargin='0' topmargin='0' "
         "style='font-face:verdana;font-size:12;color:black;background:white' "
         "onContextMenu='return false;'>\r\n";
}

// The headline page around literal field texts, as the file holds it.
std::string HeadlinePage(std::string_view link, std::string_view title, std::string_view date,
                         std::string_view description) {
  return HeadLines("ReziDuveruv Output From Stenwick", "9px") +
         "<base target='_blank'>\r\n"
         "<Table width='377' align='center'>\r\n"
         "<tr bgcolor='#DEF5E8'>\r\n"
         "<td width='213' bgcolor='#DEF5E8'>\r\n"
         "<a href = '" +
         std::string(link) + "' target = '_blank'>" + std::string(title) +
         "</a>\r\n"
         "</td>\r\n"
         "<td width= '148' bgcolor= '#DEF5E8' class= 'dt'>\r\n" +
         std::string(date) +
         "\r\n"
         "</td>\r\n"
         "</tr>\r\n"
         "<tr>\r\n"
         "<td colspan='2' class='bd'>\r\n" +
         std::string(description) +
         "\r\n"
         "</td>\r\n"
         "</tr>\r\n"
         "</table>\r\n"
         "</body>\r\n"
         "</html>\r\n";
}

TEST(Pages, headlinePageHoldsEveryLineWithCrLf) {
  const HeadlineDetails details{"Ruvo title", "https://news.example.org/story?id=7",
                                "Tue, 01 Jun 2021 10:00:00 GMT", "A short description."};
  const std::string page = HeadlinePageText(details);
  EXPECT_EQ(page, HeadlinePage("https://news.example.org/story?id=7", "Ruvo title",
                               "Tue, 01 Jun 2021 10:00:00 GMT", "A short description."));
  std::size_t crLf = 0;
  // The search resumes two characters after each hit, behind the pair just counted, and ends when
  // find returns npos.
  for (std::size_t at = page.find("\r\n"); at != std::string::npos;
       at = page.find("\r\n", at + 2)) {
    ++crLf;
  }
  // The head gives 41 line ends and the table with its closing tags 18. None of the four fields
  // contains a line end, so the count belongs to the fixed text alone.
  EXPECT_EQ(crLf, 59u);
  // Each CR LF pair holds one LF, so 59 of both means that no LF stands without its CR.
  EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 59);
}

// The fields as the feed gives them: markup, ampersands and line ends stay.
TEST(Pages, headlinePageInsertsFieldsAsTheyCome) {
  struct Case {
    const char* name;
    HeadlineDetails details;
    std::string expected;
  };
  // Details begin with title and link, the HeadlinePage call with link and title. The first four
  // rows expect every field unchanged. In the quote row the link sits between single quotes, so
  // each quote in it becomes a character reference and cannot end the href value. In the last row
  // the javascript link leaves an empty href, and the script element goes together with its
  // content.
  const Case cases[] = {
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
  for (const Case& c : cases) {
    // The trace adds the row's name to a failure that otherwise shows only two long pages.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HeadlinePageText(c.details), c.expected);
  }
}

TEST(Pages, emptyDescriptionFollowsLine53WithTwoLineEnds) {
  const std::string page = HeadlinePageText({"T", "http://a.example/", "d", ""});
  EXPECT_NE(page.find("<td colspan='2' class='bd'>\r\n\r\n</td>\r\n"), std::string::npos);
}

// Fields harmless one by one must not join into live markup in the page.
TEST(Pages, eachFieldStaysInItsSlot) {
  struct Case {
    const char* name;
    HeadlineDetails details;
    std::string expected;
  };
  // The page holds title, date and description in that order, so what one field leaves open would
  // reach into the next. The open part is cut from its own field: the unfinished img tag goes and
  // 'News ' stays, while the date after it is then plain text and remains whole. An onerror
  // attribute is removed even inside a quoted title value or a style element, where that field
  // alone would not run it.
  const Case cases[] = {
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
       {"T<svg>", "http://a.example/", "<style><img src=x onerror=alert(1)></style>", "D"},
       HeadlinePage("http://a.example/", "T", "<style><img src=x ></style>", "D")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HeadlinePageText(c.details), c.expected);
  }
}

TEST(Pages, welcomePageLinksToTheWebsite) {
  // Unlike the headline page this one has no base element, and 14 lines follow the head, 55 in
  // all. The website address appears twice in the anchor line, whole in the href and without its
  // scheme as the text. The double blank in the title and the blank after the version number are
  // part of the expected bytes.
  const std::string expected = HeadLines("ReziDuveruv -  Welcome From Stenwick", "13px") +
                               "<Table width='377' align='center'>\r\n"
                               "<tr bgcolor='#B3C9FD'>\r\n"
                               "<td width='213' bgcolor='#DEF5E8' class='dt'>\r\n"
                               "REZI DUVERUV Ver 2.0.1 \r\n"
                               "</td>\r\n"
                               "</tr>\r\n"
                               "<tr>\r\n"
                               "<td class='bd'>\r\n"
                               "An Rss News Ruvo Reader From <a href='https://www.example.org' "
                               "target = '_blank'>www.example.org</a><br>\r\n"
                               "</td>\r\n"
                               "</tr>\r\n"
                               "</table>\r\n"
                               "</body>\r\n"
                               "</html>\r\n";
  EXPECT_EQ(feeds::WelcomePageText("https://www.example.org"), expected);
}

TEST(Pages, websiteLinkTextNamesAHomePageByItsHost) {
  // A leading scheme is dropped whatever the case of its letters, and a final '/' goes only when
  // nothing but a host and perhaps a port stands before it. A path, query, fragment, user name or
  // second '/' therefore keeps the rest as written. In the 'go?to=' row the scheme further along
  // is not the address's own, and with three slashes the host is empty, so the last one stays.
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
  // The rows have no name, so the address itself marks the one that failed.
  for (const auto& c : cases) EXPECT_EQ(feeds::WebsiteLinkText(c.url), c.text) << c.url;
}

TEST(Pages, welcomePageNamesAHomePageWithATrailingSlashByItsHost) {
  // The href keeps the final '/' that the link text drops: shortening the shown name must not
  // alter the address that is opened. The CR LF at the head of the search text ties the match to
  // the start of a page line.
  EXPECT_NE(feeds::WelcomePageText("https://www.example.org/")
                .find("\r\nAn Rss News Ruvo Reader From <a href='https://www.example.org/' "
                      "target = '_blank'>www.example.org</a><br>\r\n"),
            std::string::npos);
}

}  // namespace

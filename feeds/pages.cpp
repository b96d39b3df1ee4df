// SPDX-License-Identifier: MIT
#include "feeds/pages.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "buildsettings.h"
#include "feeds/htmltext.h"
#include "feeds/sanitizer.h"
#include "feeds/urlscheme.h"

namespace feeds {
namespace {

// Builds two HTML pages as strings, one for a headline and one for the welcome, on a shared head,
// style sheet and ending. A PageText gathers the lines in order and is emptied by Take at the end.
// Feed texts pass through Field, which escapes plain text and sanitizes markup, while the link
// goes through SanitizeLink.
constexpr const char* LineEnd = "\r\n";

// Lines 2 to 29 of both pages: the start of the shared style sheet.
constexpr const char* StyleStart[] = {
    "<style type='text/css'>",
    " <!--",
    " a:link {",
    " font-family: Geneva, Arial, Helvetica, sans-serif;",
    " font-size: 12px;font-weight: bold;",
    "color: #000000; ",
    " text-decoration: none;",
    "} ",
    "a:visited { ",
    "font-family: Geneva, Arial, Helvetica, sans-serif; ",
    "font-size: 12px;font-weight: bold; ",
    " color: #000000;",
    " text-decoration: none; ",
    "} ",
    "a:hover { ",
    "   font-family: Geneva, Arial, Helvetica, sans-serif;",
    "font-size: 12px;font-weight: bold; ",
    " color: #0000CC;",
    "text-decoration: none; ",
    "} ",
    " a:active {",
    "font-family: Geneva, Arial, Helvetica, sans-serif; ",
    "font-size: 12px;font-weight: bold; ",
    " color: #000000; ",
    "text-decoration: none; ",
    "} ",
    ".dt { ",
    " font-family: 'Courier New', Courier, mono;",
};

// Lines 31 to 41 of both pages: the rest of the style sheet and the body tag.
constexpr const char* StyleEnd[] = {
    "color: #333333; text-align: center; }",
    " .bd {",
    "  font-family: Arial, Helvetica, sans-serif;",
    " font-size: 11px; font-weight: normal; color: #000000;",
    " text-align: justify; background-color: #E6FCDC; padding-top: 10px;",
    " padding-right: 5px; padding-bottom: 5px; padding-left: 5px;",
    "} ",
    "--> ",
    "</style> ",
    "</head>",
    "<body leftmargin='0' topmargin='0' "
    "style='font-face:verdana;font-size:12;color:black;background:white' "
    "onContextMenu='return false;'>",
};

// The last lines of both pages: the second row's cell closed, then the page.
constexpr const char* PageEnd[] = {"</td>", "</tr>", "</table>", "</body>", "</html>"};

class PageText {
 public:
  void Line(std::initializer_list<std::string_view> pieces) {
    // The pieces are only views, but they are copied here, before the caller's full expression
    // ends, so temporaries such as the result of Field may be passed.
    for (std::string_view piece : pieces) m_text += piece;
    m_text += LineEnd;
  }
  template <std::size_t N>
  void Lines(const char* const (&lines)[N]) {
    for (const char* line : lines) Line({line});
  }
  // Lines 1 to 41: the head with its title and the dt style's font size.
  void Head(std::string_view title, std::string_view dtFontSize) {
    // The title is written as it stands, so it has to be valid markup already; both callers pass
    // literals.
    Line({"<Html><head><title>", title, "</title>"});
    Lines(StyleStart);
    // Falls inside the .dt rule, which the last line of StyleStart leaves open and the first line
    // of StyleEnd closes, so these three steps cannot be reordered.
    Line({dtFontSize});
    Lines(StyleEnd);
  }
  std::string Take() { return std::move(m_text); }

 private:
  std::string m_text;
};

// Plain text as markup that shows it as written; the escape character as
// the sanitizer writes it.
std::string TextAsMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Copies the runs between escape characters and writes each of those as a reference: 'a', 0x1B,
  // 'b' becomes "a&#27;b". The last run, which may be empty, is appended before the loop ends.
  for (std::size_t at = 0;;) {
    const std::size_t escape = text.find('\x1b', at);
    html::AppendEscaped(out, text.substr(at, escape == text.npos ? text.npos : escape - at), false);
    if (escape == text.npos) break;
    out += "&#27;";
    at = escape + 1;
  }
  return out;
}

// The flag has to tell the truth about the text: markup flagged as plain would show its tags, and
// plain text treated as markup could lose what looks like a tag.
std::string Field(const std::string& text, bool plainText) {
  return plainText ? TextAsMarkup(text) : SanitizeMarkup(text);
}

}  // namespace

std::string HeadlinePageText(const HeadlineDetails& details) {
  PageText page;
  page.Head("ReziDuveruv Output From Stenwick", "font-size: 9px; font-weight: bold;");
  page.Line({"<base target='_blank'>"});
  page.Line({"<Table width='377' align='center'>"});
  page.Line({"<tr bgcolor='#DEF5E8'>"});
  page.Line({"<td width='213' bgcolor='#DEF5E8'>"});
  // The link stands between single quotes, so the result of SanitizeLink must not hold a bare one.
  page.Line({"<a href = '", SanitizeLink(details.Link), "' target = '_blank'>",
             Field(details.Title, details.TitleIsPlainText), "</a>"});
  page.Line({"</td>"});
  page.Line({"<td width= '148' bgcolor= '#DEF5E8' class= 'dt'>"});
  page.Line({Field(details.DateText, details.DateIsPlainText)});
  page.Line({"</td>"});
  page.Line({"</tr>"});
  page.Line({"<tr>"});
  // Spans both cells of the row above. The cell is left open here because PageEnd begins by
  // closing it.
  page.Line({"<td colspan='2' class='bd'>"});
  page.Line({Field(details.Description, details.DescriptionIsPlainText)});
  page.Lines(PageEnd);
  return page.Take();
}

std::string WelcomePageText(std::string_view developerWebsiteUrl) {
  PageText page;
  page.Head("ReziDuveruv -  Welcome From Stenwick", "font-size: 13px; font-weight: bold;");
  page.Line({"<Table width='377' align='center'>"});
  page.Line({"<tr bgcolor='#B3C9FD'>"});
  page.Line({"<td width='213' bgcolor='#DEF5E8' class='dt'>"});
  page.Line({"REZI DUVERUV Ver ", common::ProgramVersion, " "});
  page.Line({"</td>"});
  page.Line({"</tr>"});
  page.Line({"<tr>"});
  page.Line({"<td class='bd'>"});
  // The address goes into the attribute and the link text unescaped, so the caller must pass one
  // that needs no escaping.
  page.Line({"An Rss News Ruvo Reader From <a href='", developerWebsiteUrl, "' target = '_blank'>",
             WebsiteLinkText(developerWebsiteUrl), "</a><br>"});
  page.Lines(PageEnd);
  return page.Take();
}

// Shortens an address for display. With the scheme gone, "host:80/" gives "host:80", while
// "host/a/" is more than a home page and stays "host/a/".
std::string WebsiteLinkText(std::string_view url) {
  std::string_view rest = url;
  const std::size_t scheme = url.find("://");
  // A "://" can also occur further on, as in a query, so the text before it must itself be a
  // scheme; otherwise the address is returned whole.
  if (scheme != std::string_view::npos && IsUrlScheme(url.substr(0, scheme)))
    rest.remove_prefix(scheme + 3);
  else
    return std::string(url);
  std::string_view host = rest;
  // Only one slash is dropped, so "host//" still holds one and does not count as a home page.
  if (!host.empty() && host.back() == '/') host.remove_suffix(1);
  // A home page: a host, with its port if it names one, and at most a '/'.
  const bool homePage = !host.empty() && host.find_first_of("/?#@") == std::string_view::npos;
  // Falls back to rest rather than host, which keeps the closing slash of a longer address.
  return std::string(homePage ? host : rest);
}

}  // namespace feeds

// SPDX-License-Identifier: MIT
#include "pages/pages.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "buildsettings.h"
#include "feeds/urlscheme.h"
#include "pages/sanitizer.h"

namespace pages {
namespace {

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
    for (std::string_view piece : pieces) m_text += piece;
    m_text += LineEnd;
  }
  template <std::size_t N>
  void Lines(const char* const (&lines)[N]) {
    for (const char* line : lines) Line({line});
  }
  // Lines 1 to 41: the head with its title and the dt style's font size.
  void Head(std::string_view title, std::string_view dtFontSize) {
    Line({"<Html><head><title>", title, "</title>"});
    Lines(StyleStart);
    Line({dtFontSize});
    Lines(StyleEnd);
  }
  std::string Take() { return std::move(m_text); }

 private:
  std::string m_text;
};

// The item's link, title, date and description as the page writes them:
// the markup and the link sanitized together, plain text escaped.
std::array<std::string, 4> PageFields(const feeds::HeadlineDetails& details) {
  const std::pair<const std::string&, bool> texts[] = {
      {details.Title, details.TitleIsPlainText},
      {details.DateText, details.DateIsPlainText},
      {details.Description, details.DescriptionIsPlainText}};
  std::array<std::string, 4> written;
  std::vector<Field> judged{{FieldKind::Link, details.Link}};
  std::vector<std::size_t> places{0};
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    if (texts[i].second) {
      written[i + 1] = TextAsMarkup(texts[i].first);
    } else {
      judged.push_back({FieldKind::Markup, texts[i].first});
      places.push_back(i + 1);
    }
  }
  std::vector<std::string> sanitized = SanitizeFields(judged);
  for (std::size_t i = 0; i < places.size(); ++i) written[places[i]] = std::move(sanitized[i]);
  return written;
}

}  // namespace

std::string HeadlinePageText(const feeds::HeadlineDetails& details) {
  const auto [link, title, date, description] = PageFields(details);
  PageText page;
  page.Head("ReziDuveruv Output From Stenwick", "font-size: 9px; font-weight: bold;");
  page.Line({"<base target='_blank'>"});
  page.Line({"<Table width='377' align='center'>"});
  page.Line({"<tr bgcolor='#DEF5E8'>"});
  page.Line({"<td width='213' bgcolor='#DEF5E8'>"});
  page.Line({"<a href = '", link, "' target = '_blank'>", title, "</a>"});
  page.Line({"</td>"});
  page.Line({"<td width= '148' bgcolor= '#DEF5E8' class= 'dt'>"});
  page.Line({date});
  page.Line({"</td>"});
  page.Line({"</tr>"});
  page.Line({"<tr>"});
  page.Line({"<td colspan='2' class='bd'>"});
  page.Line({description});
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
  page.Line({"An Rss News Ruvo Reader From <a href='", developerWebsiteUrl, "' target = '_blank'>",
             WebsiteLinkText(developerWebsiteUrl), "</a><br>"});
  page.Lines(PageEnd);
  return page.Take();
}

std::string WebsiteLinkText(std::string_view url) {
  std::string_view rest = url;
  const std::size_t scheme = url.find("://");
  if (scheme != std::string_view::npos && feeds::IsUrlScheme(url.substr(0, scheme)))
    rest.remove_prefix(scheme + 3);
  else
    return std::string(url);
  std::string_view host = rest;
  if (!host.empty() && host.back() == '/') host.remove_suffix(1);
  // A home page: a host, with its port if it names one, and at most a '/'.
  const bool homePage = !host.empty() && host.find_first_of("/?#@") == std::string_view::npos;
  return std::string(homePage ? host : rest);
}

}  // namespace pages

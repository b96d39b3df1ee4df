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
#include "common/text.h"
#include "feeds/htmltext.h"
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
      // The date holds no addresses of the item's.
      judged.push_back({FieldKind::Markup, texts[i].first,
                        i == 1 ? std::string_view() : std::string_view(details.Base)});
      places.push_back(i + 1);
    }
  }
  std::vector<std::string> sanitized = SanitizeFields(judged);
  for (std::size_t i = 0; i < places.size(); ++i) written[places[i]] = std::move(sanitized[i]);
  return written;
}

// A length in bytes as words ("12.3 MB", decimal units), or empty where the
// text is no positive count of bytes.
std::string LengthInWords(std::string_view length) {
  if (length.empty() || length.size() > 19 ||
      length.find_first_not_of("0123456789") != std::string_view::npos) {
    return {};
  }
  const unsigned long long bytes = std::stoull(std::string(length));
  if (bytes == 0) return {};
  if (bytes == 1) return "1 byte";
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  constexpr const char* units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  unsigned long long scale = 1000;
  std::size_t unit = 0;
  // Rounded to tenths of the unit, the next unit where that reaches 1000.
  while (unit + 1 < std::size(units) && (bytes + scale / 20) / scale >= 1000) {
    scale *= 1000;
    ++unit;
  }
  const unsigned long long tenths = (bytes + scale / 20) / (scale / 10);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + units[unit];
}

// The element that plays an enclosure of this type in the pane, or none.
const char* PlayerElement(std::string_view type) {
  const std::string lower = common::AsciiLowercase(feeds::html::TrimmedHtmlWhitespace(type));
  if (lower.starts_with("audio/")) return "audio";
  if (lower.starts_with("video/")) return "video";
  return nullptr;
}

// The line of one enclosure with a web address: a link to it with its type
// and size in words, and a player for audio and video that loads nothing
// before it is played. Empty for any other address.
std::string EnclosureLine(const feeds::HeadlineEnclosure& enclosure) {
  const std::string url = WebAddressOrEmpty(enclosure.Url);
  if (url.empty()) return {};
  std::string address;
  feeds::html::AppendEscaped(address, url,
                             feeds::html::Escape::Markup | feeds::html::Escape::DoubleQuote |
                                 feeds::html::Escape::SingleQuote |
                                 feeds::html::Escape::EscapeCharacter);
  std::string line = "<div><a href=\"" + address + "\">" + address + "</a>";
  const std::string type(feeds::html::TrimmedHtmlWhitespace(enclosure.Type));
  const std::string size = LengthInWords(enclosure.Length);
  std::string facts = TextAsMarkup(type);
  if (!facts.empty() && !size.empty()) facts += ", ";
  facts += size;
  if (!facts.empty()) line += " (" + facts + ")";
  if (const char* player = PlayerElement(type)) {
    line += std::string("<br><") + player + " controls preload=\"none\" src=\"" + address +
            "\"></" + player + ">";
  }
  return line + "</div>";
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
  // An item without a link has a title that leads nowhere: it stands as text.
  if (details.Link.empty())
    page.Line({title});
  else
    page.Line({"<a href = '", link, "' target = '_blank'>", title, "</a>"});
  page.Line({"</td>"});
  page.Line({"<td width= '148' bgcolor= '#DEF5E8' class= 'dt'>"});
  page.Line({date});
  page.Line({"</td>"});
  page.Line({"</tr>"});
  page.Line({"<tr>"});
  page.Line({"<td colspan='2' class='bd'>"});
  page.Line({description});
  for (const feeds::HeadlineEnclosure& enclosure : details.Enclosures) {
    const std::string line = EnclosureLine(enclosure);
    if (!line.empty()) page.Line({line});
  }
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

// SPDX-License-Identifier: MIT
#include "pages/readingtext.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "buildsettings.h"
#include "feeds/headlinedetails.h"
#include "pages/pages.h"

namespace {

using pages::LineKind;

// A line as "kind|text", a cell as "cell T R C|text", a link's text in [].
std::vector<std::string> Lines(const pages::ReadingDocument& document) {
  std::vector<std::string> lines;
  for (const pages::ReadingLine& line : document.lines) {
    std::string shown;
    switch (line.kind) {
      case LineKind::Text:
        shown = "text|";
        break;
      case LineKind::Heading:
        shown = "h" + std::to_string(line.level) + "|";
        break;
      case LineKind::Picture:
        shown = "picture|";
        break;
      case LineKind::Cell:
        // Table, row and column count from zero, so "cell 0 1 1|1 kB" is the second cell in the
        // second row of the first table.
        shown = "cell " + std::to_string(line.table) + " " + std::to_string(line.row) + " " +
                std::to_string(line.column) + "|";
        break;
    }
    // A negative link marks text outside a link. Brackets go around each run, so a link split into
    // two runs would show as two bracketed pieces; expecting [a link] for a link with bold inside
    // also checks that it stays one run.
    for (const pages::ReadingRun& run : line.runs)
      shown += run.link < 0 ? run.text : "[" + run.text + "]";
    lines.push_back(shown);
  }
  return lines;
}

// Builds the whole headline page rather than parsing the description alone, so the text passes
// through the page's own sanitizing and layout first. With title, link and date fixed, each result
// starts with the same two lines.
pages::ReadingDocument OfDescription(const std::string& description) {
  return pages::ReadingDocumentOf(pages::HeadlinePageText(
      {"Title", "https://example.org/story", "Mon, 06 Jan 2025", description}));
}

TEST(ReadingText, headlinePageReadsTitleDateAndDescriptionInOrder) {
  // Covers whitespace as well as order: the double space in the alt text and the line end in the
  // last paragraph each become one space, and the two paragraphs in a cell join as "1 kB".
  const auto document = OfDescription(
      "<p>First paragraph.</p><table><tr><th>Name</th><th>Size</th></tr>"
      "<tr><td>Alpha</td><td><p>1</p><p>kB</p></td></tr></table>"
      "<img src='https://example.org/p.png' alt='A red  kite'><p>Last\r\nparagraph.</p>");
  EXPECT_EQ(document.title, "ReziDuveruv Output From Stenwick");
  EXPECT_EQ(Lines(document), (std::vector<std::string>{
                                 "text|[Title]", "text|Mon, 06 Jan 2025", "text|First paragraph.",
                                 "cell 0 0 0|Name", "cell 0 0 1|Size", "cell 0 1 0|Alpha",
                                 "cell 0 1 1|1 kB", "picture|A red kite", "text|Last paragraph."}));
  // Stops the test here if no table was found, as the next lines index the first one.
  ASSERT_EQ(document.tables.size(), 1u);
  EXPECT_EQ(document.tables[0].rows, 2);
  EXPECT_EQ(document.tables[0].columns, 2);
  EXPECT_EQ(document.links, std::vector<std::string>{"https://example.org/story"});
}

TEST(ReadingText, linesOfEachKind) {
  struct Case {
    const char* description;
    std::vector<std::string> lines;
  };
  // A cell's column counts the columns spanned before it: after colspan 2 at column 0, the next
  // cell is at column 2. Inside a cell, a picture's alt text joins the cell's text instead of
  // making a picture line.
  const Case cases[] = {
      {"<h2>Head</h2>body <a href='https://a.example/'>a <b>link</b></a>, more<br>next",
       {"h2|Head", "text|body [a link], more", "text|next"}},
      {"<img alt=''><img src='x'><p>   </p>text", {"text|text"}},
      {"<a href='https://a.example/'><img alt='Logo'></a>", {"picture|[Logo]"}},
      {"<script>x()</script><style>p{}</style><video><p>fallback</p></video>"
       "<p hidden>secret</p>seen",
       {"text|seen"}},
      {"<table><tr><td colspan='2'>wide</td><td>c</td></tr><tr><td><img alt='pic'> "
       "below</td></tr></table>",
       {"cell 0 0 0|wide", "cell 0 0 2|c", "cell 0 1 0|pic below"}},
  };
  for (const Case& c : cases) {
    auto lines = Lines(OfDescription(c.description));
    // The erase below removes the title and date lines, which needs at least two lines to be
    // there.
    ASSERT_GE(lines.size(), 2u) << c.description;
    lines.erase(lines.begin(), lines.begin() + 2);
    EXPECT_EQ(lines, c.lines) << c.description;
  }
}

TEST(ReadingText, welcomePageNamesItsBannerAndLink) {
  const auto document =
      pages::ReadingDocumentOf(pages::WelcomePageText("https://www.example.org/"));
  EXPECT_EQ(document.title, "ReziDuveruv - Welcome From Stenwick");
  // The version macro has to be a string literal, because it is joined to the text before it at
  // compile time.
  EXPECT_EQ(Lines(document),
            (std::vector<std::string>{"text|REZI DUVERUV Ver " REZI_VERSION_TEXT,
                                      "text|An Rss News Ruvo Reader From [www.example.org]"}));
  EXPECT_TRUE(document.tables.empty());
}

}  // namespace

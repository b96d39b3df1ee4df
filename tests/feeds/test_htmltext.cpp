// SPDX-License-Identifier: MIT
#include "feeds/htmltext.h"

#include <cstddef>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using namespace feeds::html;

// Checks small string helpers for HTML text on short inputs with exact results; the tests share no
// state and need no order. What counts as whitespace or as the end of a name or comment is HTML's
// notion, not that of C or Unicode.
TEST(HtmlText, trimsOnlyHtmlWhitespace) {
  EXPECT_EQ(TrimmedHtmlWhitespace(" \t\n\f\rrefresh \r\n"), "refresh");
  // A vertical tab and a no-break space are no HTML whitespace.
  EXPECT_EQ(TrimmedHtmlWhitespace("\vx\v"), "\vx\v");
  EXPECT_EQ(TrimmedHtmlWhitespace("\xC2\xA0x"), "\xC2\xA0x");
  EXPECT_EQ(TrimmedHtmlWhitespace(" \t "), "");
  EXPECT_EQ(TrimmedHtmlWhitespace("a b"), "a b");
}

TEST(HtmlText, namesEndAtWhitespaceSlashOrGreaterThan) {
  for (const char c : std::string_view(" \t\n\f\r/>")) EXPECT_TRUE(EndsName(c)) << int(c);
  // The length is given because the literal holds a NUL, where the view would otherwise stop.
  for (const char c : std::string_view("\v=\"'a<\0", 7)) EXPECT_FALSE(EndsName(c)) << int(c);
}

TEST(HtmlText, comparesNamesInAsciiCaseOnly) {
  EXPECT_TRUE(StartsWithNoCase("</SCRIPT>", "</script"));
  EXPECT_TRUE(StartsWithNoCase("</scRipt", "</script"));
  EXPECT_FALSE(StartsWithNoCase("</scrip", "</script"));
  // U+212A KELVIN SIGN is no 'k' here.
  EXPECT_FALSE(StartsWithNoCase("\xE2\x84\xAA", "k"));
  // Drops everything up to the last colon and lowers the rest, so a name ending in a colon leaves
  // "".
  EXPECT_EQ(LocalName("XLINK:HREF"), "href");
  EXPECT_EQ(LocalName("a:b:OnClick"), "onclick");
  EXPECT_EQ(LocalName("Src"), "src");
  EXPECT_EQ(LocalName("href:"), "");
}

// Comments end where the tokenizer ends them; quotes and tags in them mean nothing.
TEST(HtmlText, endsCommentsAsTheTokenizerDoes) {
  constexpr auto none = std::string_view::npos;
  const struct {
    std::string_view text;
    std::size_t end;
  } cases[] = {
      {"<!-- a \"b <c d=' -->e", 20},
      {"<!-- a --!>b", 11},
      {"<!-->a", 5},
      {"<!--->a", 6},
      {"<!---->a", 7},
      {"<!-- a -- b --->c", 16},
      {"<!-- a --!-->b", 13},
      {"<!-- a -- >b", none},
      {"<!-- never", none},
      {"<!DOCTYPE html>x", 15},
      {"<? a=\"> ?>", 7},
      {"</ 1>x", 5},
      {"<![CDATA[ a ]]>", 15},
      {"</a>", none},
      {"<a>", none},
  };
  // The end is the offset just past the closing '>', or npos for an unfinished comment and for a
  // real tag.
  for (const auto& c : cases) EXPECT_EQ(CommentEnd(c.text, 0), c.end) << c.text;
  // Counted from the start of the text, not from the offset: 2 + 8 = 10.
  EXPECT_EQ(CommentEnd("x <!--y-->", 2), 10u);
}

}  // namespace

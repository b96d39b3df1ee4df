// SPDX-License-Identifier: MIT
#include "feeds/htmltext.h"

#include <string_view>

#include <gtest/gtest.h>

namespace {

using namespace feeds::html;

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
  for (const char c : std::string_view("\v=\"'a<\0", 7)) EXPECT_FALSE(EndsName(c)) << int(c);
}

TEST(HtmlText, comparesNamesInAsciiCaseOnly) {
  EXPECT_TRUE(StartsWithNoCase("</SCRIPT>", "</script"));
  EXPECT_TRUE(StartsWithNoCase("</scRipt", "</script"));
  EXPECT_FALSE(StartsWithNoCase("</scrip", "</script"));
  // U+212A KELVIN SIGN is no 'k' here.
  EXPECT_FALSE(StartsWithNoCase("\xE2\x84\xAA", "k"));
  EXPECT_EQ(LocalName("XLINK:HREF"), "href");
  EXPECT_EQ(LocalName("a:b:OnClick"), "onclick");
  EXPECT_EQ(LocalName("Src"), "src");
  EXPECT_EQ(LocalName("href:"), "");
}

}  // namespace

// SPDX-License-Identifier: MIT
#include "pages/htmltokens.h"

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using pages::html::ScanTags;

constexpr std::size_t Unbounded = std::numeric_limits<std::size_t>::max();

// Each tag as "name [its text] attributes", with "/" before an end tag's
// name, "(open)" for one the text leaves open, and each attribute as its
// name, '=' and its value without quotes.
std::vector<std::string> Tags(std::string_view text) {
  std::vector<std::string> tags;
  for (const pages::html::Tag& tag : ScanTags(text, Unbounded, Unbounded).tags) {
    std::string line = (tag.endTag ? "/" : "") + tag.name + " [" +
                       std::string(text.substr(tag.begin, tag.end - tag.begin)) + "]";
    if (!tag.closed) line += " (open)";
    for (const pages::html::Attribute& attribute : tag.attributes) {
      line += " " + std::string(
                        text.substr(attribute.nameBegin, attribute.nameEnd - attribute.nameBegin));
      if (attribute.valueEnd > attribute.valueBegin) {
        line += "=" + std::string(attribute.RawValue(text));
      }
    }
    tags.push_back(line);
  }
  return tags;
}

TEST(HtmlTokens, readsEachTagAsTheTokenizerDoes) {
  struct Case {
    std::string_view text;
    std::vector<std::string> tags;
  };
  const Case cases[] = {
      {"a < b, 1<2, <!-- c --> <?x> </ >", {}},
      {"<B CLASS=x>y</B >", {"b [<B CLASS=x>] CLASS=x", "/b [</B >]"}},
      {"<a href=\"x>y\" title='p\"q' c=d/e f>",
       {"a [<a href=\"x>y\" title='p\"q' c=d/e f>] href=x>y title=p\"q c=d/e f"}},
      // A name may hold quotes, '<' and a leading '='; a value may be empty.
      {"<p =x a\"b=1 c<d e=>", {"p [<p =x a\"b=1 c<d e=>] =x a\"b=1 c<d e", "d [<d e=>] e"}},
      {"<br/><img src=x/>", {"br [<br/>]", "img [<img src=x/>] src=x/"}},
      {"<a href='x'title=y>", {"a [<a href='x'title=y>] href=x title=y"}},
      {"<scr<script>x", {"scr<script [<scr<script>]", "script [<script>]"}},
      // Tags inside a value, a comment or raw text are read too.
      {"<i title=\"<b onclick=x>\">",
       {"i [<i title=\"<b onclick=x>\">] title=<b onclick=x>", "b [<b onclick=x>] onclick=x"}},
      {"<!-- <img src=x> --><style></style>",
       {"img [<img src=x>] src=x", "style [<style>]", "/style [</style>]"}},
      {"x<img alt=\"y", {"img [<img alt=\"y] (open) alt=y"}},
      {"x<b", {"b [<b] (open)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(Tags(c.text), c.tags);
  }
}

TEST(HtmlTokens, givesUpPastItsBounds) {
  std::string many = "<b";
  for (int i = 0; i < 300; ++i) many += " a" + std::to_string(i);
  many += ">";
  EXPECT_FALSE(ScanTags(many, Unbounded, 300).exceeded);
  EXPECT_TRUE(ScanTags(many, Unbounded, 299).exceeded);

  // Each '<' inside the long value starts a tag that runs to its end.
  std::string nested = "<i title=\"";
  for (int i = 0; i < 1000; ++i) nested += "<b ";
  nested += "\">";
  EXPECT_FALSE(ScanTags(nested, Unbounded, Unbounded).exceeded);
  EXPECT_TRUE(ScanTags(nested, 16 * nested.size(), Unbounded).exceeded);
  EXPECT_EQ(ScanTags("<b>", 3, 1).tags.size(), 1u);
}

}  // namespace

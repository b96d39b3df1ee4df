// SPDX-License-Identifier: MIT
#include "feeds/failuretext.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "feeds/fetch.h"
#include "feeds/ruvofeed.h"
#include "tests/feeds/parsefailure.h"

namespace {

using feeds::AddressFailure;
using feeds::FeedError;
using testing::StartsWith;
using testsupport::ParseFailure;

// Checks the sentences given when a feed cannot be fetched or parsed. Failures are turned into
// strings, by this helper for fetching and by ParseFailure for parsing, so a test can compare the
// text; success gives a word that no case expects. Most documents pass through the real parser, so
// the expected texts depend on libxml2's messages as well as on the wording around them. Other
// checks call the text functions directly with made-up errors, to fix the code, line or message
// they get.
std::string FetchFailure(const std::string& source) {
  try {
    feeds::FetchSource(source, {}, [](std::string_view) {});
  } catch (const FeedError& e) {
    return e.what();
  }
  return "fetched";
}

// Stands before the texts that explain a parser error. The texts for an empty document or one cut
// short do not have it; they begin with the source's name.
const std::string Prefix = "The feed is not well-formed XML: ";

// Each error the reader explains, with the smallest feed that makes it.
// The one feed a web page names is taken back out of its description.
TEST(FailureText, givesBackTheOneFeedAPageNames) {
  const auto page = [](std::vector<std::string> feeds) {
    return feeds::NotAFeedText("http://a.example/", {feeds::OtherRoot::Kind::HtmlPage, "html", {}},
                               feeds);
  };
  EXPECT_EQ(feeds::NamedFeedOfPage(page({"http://a.example/feed. Give that address instead."})),
            "http://a.example/feed. Give that address instead.");
  EXPECT_EQ(feeds::NamedFeedOfPage(page({"http://a.example/f"})), "http://a.example/f");
  EXPECT_EQ(feeds::NamedFeedOfPage(page({"http://a.example/f", "http://a.example/g"})),
            std::nullopt);
  EXPECT_EQ(feeds::NamedFeedOfPage(page({})), std::nullopt);
  EXPECT_EQ(feeds::NamedFeedOfPage("The page names its feed: x"), std::nullopt);
}

// Each error the reader explains, with the smallest feed that makes it.
TEST(FailureText, sizesAreGivenInTheLargestWholeUnit) {
  // A larger unit is used only where it divides the size evenly: 1536 bytes is one and a half KiB
  // and stays in bytes, and 1 MiB plus 1 KiB becomes 1025 KiB. Zero stays "0 bytes", though any
  // unit divides it. MiB is the largest unit, so 4 GiB reads 4096 MiB.
  const std::pair<std::size_t, const char*> cases[] = {
      {0, "0 bytes"},
      {1023, "1023 bytes"},
      {1024, "1 KiB"},
      {1536, "1536 bytes"},
      {std::size_t{512} << 10, "512 KiB"},
      {(std::size_t{1} << 20) + 1024, "1025 KiB"},
      {std::size_t{16} << 20, "16 MiB"},
      {std::size_t{4} << 30, "4096 MiB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(feeds::SizeText(bytes), text) << bytes;
}

// A document and the text its failure must give. Whether the text includes Prefix is up to the
// table: ParserErrors leaves it out, while the table of early ends holds the whole message.
struct FailureCase {
  std::string xml;
  std::string text;
};

// Documents with the parser's common errors, and the sentence each one gets
// (after Prefix).
const std::vector<FailureCase> ParserErrors = {
    {"<!-- -->\n<?xml version=\"1.0\"?><rss/>",
     "the XML declaration at line 2 is not at the very start of the document; nothing may "
     "come before it, not even a blank line or a space. Source: feed.xml. Only the feed's "
     "publisher can correct that. (libxml2: XML "
     "declaration allowed only at the start of the document)"},
    {"<rss>\n<channel><title>Caf\xE9</title></channel></rss>",
     "the text at line 2 holds bytes that are not valid UTF-8, and the feed names no other "
     "encoding. Source: feed.xml. Only the feed's publisher can correct that. (libxml2: Input is "
     "not proper UTF-8, indicate encoding ! "
     "Bytes: 0xE9 0x3C 0x2F 0x74)"},
    {"<rss>\n<channel><title>a\x0F</title></channel></rss>",
     "the text at line 2 holds a control character (code 15), which XML does not allow. "
     "Source: feed.xml. Only the feed's publisher can correct that. (libxml2: PCDATA invalid "
     "Char value 15)"},
    {"<rss/>\n<rss/>",
     "more content follows the end of the root element at line 2; a feed has one root "
     "element, and only comments and blanks may follow it. Source: feed.xml. Only the feed's "
     "publisher can correct that. (libxml2: Extra "
     "content at the end of the document)"},
    {"<rss><channel>\n<title>&nbspx;</title></channel></rss>",
     "the entity reference '&nbspx;' at line 2 names no entity the feed declares; XML itself "
     "knows only &amp;, &lt;, &gt;, &quot; and &apos;. Source: feed.xml. Only the feed's "
     "publisher can correct that. (libxml2: Entity "
     "'nbspx' not defined)"},
    {"<rss><channel>\n</channel x></rss>",
     "a tag at line 2 is not closed by '>'. Source: feed.xml. Only the feed's publisher can "
     "correct that. (libxml2: expected '>')"},
    {"\x1F\x8B\x08\x00",
     "no XML element was found at line 1: the source is empty or does not begin with markup "
     "(it may be compressed, or not XML at all). Source: feed.xml. Only the feed's publisher can "
     "correct that. (libxml2: Document is "
     "empty)"},
    {"<rss><channel>\n<language>en</langauge></channel></rss>",
     "the end tag </langauge> at line 2 does not close the element <language> opened at line "
     "2. Source: feed.xml. Only the feed's publisher can correct that. (libxml2: Opening and "
     "ending tag mismatch: language line 2 and "
     "langauge)"},
    {"<?xml version=\"1.0\" encoding=\"x-fake\"?><rss/>",
     "the feed declares the encoding 'x-fake' at line 1, which is not known here. Source: "
     "feed.xml. Only the feed's publisher can correct that. (libxml2: Unsupported encoding "
     "x-fake)"},
    {"<rss><channel>\n<title>&#x1A;</title></channel></rss>",
     "a character reference at line 2 names character 26, which XML does not allow. Source: "
     "feed.xml. Only the feed's publisher can correct that. (libxml2: xmlParseCharRef: invalid "
     "xmlChar value 26)"},
    {"<rss><channel>\n<title>&#12a;</title></channel></rss>",
     "a character reference at line 2 is not a decimal number ended by ';' (a '&' in text "
     "should be written '&amp;'). Source: feed.xml. Only the feed's publisher can correct that. "
     "(libxml2: CharRef: invalid decimal value)"},
    {"<rss><channel>\n<title>&#x1g;</title></channel></rss>",
     "a character reference at line 2 is not a hexadecimal number ended by ';' (a '&' in "
     "text should be written '&amp;'). Source: feed.xml. Only the feed's publisher can correct "
     "that. (libxml2: CharRef: invalid "
     "hexadecimal value)"},
};

// Several documents begin or break with a newline before the fault, so that the line in the text
// has to be the real one and not always 1. Character codes are given in decimal whatever the feed
// used: the raw byte 0x0F reads as 15 and &#x1A; as 1 * 16 + 10 = 26. When adding a case, mind
// that a hexadecimal escape in a C++ string takes in every hex digit after it; the ones here are
// followed by '<' or another backslash.
TEST(FailureText, explainsTheCommonParserErrorsAndKeepsTheirDetail) {
  for (const FailureCase& c : ParserErrors) {
    // The whole message is compared, so a change in the explanation, the source, the advice or
    // libxml2's detail each shows up here. The document is printed on failure to tell the cases
    // apart.
    EXPECT_EQ(ParseFailure(c.xml, "feed.xml"), Prefix + c.text) << c.xml;
  }
  // Without a source name the sentence and the detail remain.
  EXPECT_EQ(ParseFailure("<rss/>\n<rss/>", ""),
            Prefix +
                "more content follows the end of the root element at line 2; a feed has one "
                "root element, and only comments and blanks may follow it. Only the feed's "
                "publisher can correct that. (libxml2: Extra "
                "content at the end of the document)");
}

// What other readers read past is read: blanks before the declaration, an
// HTML entity the feed does not declare, a '&' that begins no reference.
TEST(FailureText, readsPastThePublisherErrorsOtherReadersReadPast) {
  const struct {
    std::string xml;
    std::string title;
  } cases[] = {
      {"\n<?xml version=\"1.0\"?><rss><channel><item><title>t</title></item></channel></rss>", "t"},
      {"<rss><channel>\n<item><title>&nbsp;</title></item></channel></rss>", "\u00a0"},
      {"<rss><channel>\n<item><title>Q&Amp</title></item></channel></rss>", "Q&Amp"},
      {"<rss><channel>\n\n<item><title>Q & A</title></item></channel></rss>", "Q & A"},
  };
  for (const auto& c : cases) {
    feeds::RuvoItemTable table;
    feeds::ListHeadlines(feeds::ParseRuvoDocument(c.xml, "feed.xml"), table,
                         [](std::string_view) {});
    ASSERT_EQ(table.size(), 1u) << c.xml;
    EXPECT_EQ(feeds::TextOf(table.Item(0)->title), c.title) << c.xml;
  }
}

// A document that ends early is told apart from one with content after it,
// though libxml2 reports both alike, and without libxml2's words.
TEST(FailureText, tellsADocumentThatEndsEarlyApart) {
  const std::vector<FailureCase> ends = {
      {"", "feed.xml is empty, so there is no feed in it. Check the address, or try again later."},
      {" \r\n\t\n",
       "feed.xml is empty, so there is no feed in it. Check the address, or try again later."},
      {"<?xml version=\"1.0\"?>\n<!-- only a comment -->\n",
       "feed.xml is empty, so there is no feed in it. Check the address, or try again later."},
      {"<rss><channel>\n<item><title>cut",
       "feed.xml ends at line 2 before its root element rss is closed: it was cut short, so its "
       "items cannot be read. Try again later; if it stays so, the feed's publisher can correct "
       "it."},
      {"<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n\n<item>",
       "feed.xml ends at line 3 before its root element rdf:RDF is closed: it was cut short, so "
       "its items cannot be read. Try again later; if it stays so, the feed's publisher can "
       "correct it."},
  };
  for (const FailureCase& c : ends) {
    EXPECT_EQ(ParseFailure(c.xml, "feed.xml"), c.text) << c.xml;
  }
  // With no source name, "The document" takes its place at the start of the sentence.
  EXPECT_EQ(ParseFailure("", ""),
            "The document is empty, so there is no feed in it. Check the address, or try again "
            "later.");
  EXPECT_EQ(
      feeds::NotWellFormedText({5, 7, false, "Extra content at the end of the document"}, "f.xml"),
      "f.xml ends at line 7 before its root element is closed: it was cut short, so its "
      "items cannot be read. Try again later; if it stays so, the feed's publisher can "
      "correct it.");
}

TEST(FailureText, otherErrorsHaveTheSameWording) {
  // A repeated attribute has no explanation of its own, so the general sentence is used, and
  // libxml2's words in brackets carry the actual reason.
  EXPECT_EQ(ParseFailure("<rss a='1' a='2'/>", "feed.xml"),
            Prefix + "there is an error at line 1. Source: feed.xml. " +
                "Only the feed's publisher can correct that. " +
                "(libxml2: Attribute a redefined)");
  // The second attribute stands two lines below the start of its tag, and the line given is where
  // the parser met it. Without a source name that sentence is left out and the advice follows
  // directly.
  EXPECT_EQ(ParseFailure("<rss a='1'\n\n a='2'/>", ""),
            Prefix +
                "there is an error at line 3. Only the feed's publisher can correct that. "
                "(libxml2: Attribute a redefined)");
  // The same code with a message the table does not explain, and no code at all.
  EXPECT_EQ(feeds::NotWellFormedText({9, 4, false, "Char 0x0 out of allowed range"}, "f.xml"),
            Prefix +
                "there is an error at line 4. Source: f.xml. Only the feed's publisher can correct "
                "that. " +
                "(libxml2: Char 0x0 out of allowed range)");
  // With neither a code nor a line, the message itself becomes the explanation. It is not repeated
  // in brackets as libxml2's detail.
  EXPECT_EQ(feeds::NotWellFormedText({0, 0, false, "the parser stopped"}, "f.xml"),
            Prefix +
                "the parser stopped. Source: f.xml. Only the feed's publisher can correct "
                "that.");
  // Without a line the sentence reads without one.
  EXPECT_EQ(feeds::NotWellFormedText({68, 0, false, "xmlParseEntityRef: no name"}, ""),
            Prefix +
                "a '&' starts no entity (it should be written '&amp;'). Only the feed's publisher "
                "can correct that. (libxml2: "
                "xmlParseEntityRef: no name)");
}

TEST(FailureText, aBlankAroundTheAddressIsNamed) {
  // One address, the way it failed and the sentence expected; nullopt means that no blank is to
  // blame and there is nothing to add.
  struct Case {
    std::string source;
    AddressFailure failure;
    std::optional<std::string> text;
  };
  const std::string url = "http://127.0.0.1/feed.xml";
  // A blank in front is named first, also where there is one at the end as well. For a blank at
  // the end the failure decides the wording: a malformed URL speaks of a web address and adds
  // libcurl's detail, a missing file speaks of the file name. The address is quoted unchanged,
  // which is why two blanks follow "file:" in the first cases. A leading tab is not treated as a
  // blank here.
  const std::vector<Case> cases = {
      {" " + url, AddressFailure::NoSuchFile,
       "The address begins with a blank, so it was read as a file name, and there is no such "
       "file:  " +
           url},
      {" " + url + " ", AddressFailure::NoSuchFile,
       "The address begins with a blank, so it was read as a file name, and there is no such "
       "file:  " +
           url + " "},
      {url + " ", AddressFailure::MalformedUrl,
       "The address ends with a blank, which a web address cannot hold: " + url +
           "  (libcurl: detail)"},
      {"/tmp/feed.xml ", AddressFailure::NoSuchFile,
       "The address ends with a blank, which was read as part of the file name, and there is "
       "no such file: /tmp/feed.xml "},
      {url, AddressFailure::MalformedUrl, std::nullopt},
      {"/tmp/feed.xml", AddressFailure::NoSuchFile, std::nullopt},
      {"\thttp://x/", AddressFailure::NoSuchFile, std::nullopt},
  };
  for (const Case& c : cases) {
    // Compares optionals, so a case that expects nullopt also fails if any text comes back, even
    // an empty one.
    EXPECT_EQ(feeds::BlankAddressText(c.source, c.failure, "detail"), c.text) << c.source;
  }
}

// The fetch itself says so, and reads the text as given: no blank is removed.
TEST(FailureText, aFetchWithABlankAroundTheAddressSaysSo) {
  // No server is needed, since the address is never fetched without a blank: with one in front it
  // is looked up as a file, and with one at the end libcurl refuses it as malformed.
  const std::string url = "http://127.0.0.1:1/feed.xml";
  EXPECT_EQ(FetchFailure(" " + url),
            "The address begins with a blank, so it was read as a file name, and there is no "
            "such file:  " +
                url);
  // Only the beginning is compared, up to the opening bracket, because the words after it are
  // libcurl's own and may differ between its versions.
  EXPECT_THAT(FetchFailure(url + " "),
              StartsWith("The address ends with a blank, which a web address cannot hold: " + url +
                         "  (libcurl: "));
  // The counterpart without a blank: a missing file gets the ordinary sentence, so the hint about
  // blanks appears only where there is one.
  EXPECT_THAT(FetchFailure("/no/such/feed.xml"),
              StartsWith("There is no file /no/such/feed.xml, and it is no web address"));
}

}  // namespace

// The bounds libxml2 keeps in one release and the reader keeps in another
// read the same, in the reader's words, whichever libxml2 is installed.
TEST(FailureText, theParserBoundsReadAlikeOnEveryRelease) {
  std::string deep = "<rss>\n";
  for (int i = 0; i < 300; ++i) deep += "<d>";
  std::string laughs = "<!DOCTYPE rss [<!ENTITY l0 \"lol\">";
  for (int level = 1; level <= 10; ++level) {
    laughs += "<!ENTITY l" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) laughs += "&l" + std::to_string(level - 1) + ";";
    laughs += "\">";
  }
  // One line: releases find the expansion in the declarations or in the reference.
  laughs += "]><rss><channel><item><title>&l10;</title></item></channel></rss>";
  const std::string huge =
      "<rss>\n<channel><title>" + std::string(10000001, 'x') + "</title></channel></rss>";
  const std::string suffix = ". Source: feed.xml. Only the feed's publisher can correct that.";
  struct Case {
    const char* name;
    const std::string& xml;
    std::string text;
  };
  const Case cases[] = {
      {"depth", deep,
       Prefix + "there is an error at line 2: its elements nest more than 256 levels deep" +
           suffix},
      {"amplification", laughs,
       Prefix +
           "there is an error at line 1: its entity references expand far beyond the feed's "
           "own size (an entity that refers to itself, or references that multiply)" +
           suffix},
      {"text size", huge,
       Prefix +
           "there is an error at line 2: a text is huge: longer than the 10,000,000 bytes an "
           "XML text may hold" +
           suffix},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFailure(c.xml, "feed.xml"), c.text) << c.name;
}

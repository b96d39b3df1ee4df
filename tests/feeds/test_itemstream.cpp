// SPDX-License-Identifier: MIT
#include "feeds/itemstream.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using feeds::FeedItem;
using feeds::ItemStreamReader;
using feeds::ItemStreamWriter;
using feeds::ItemText;
using testing::HasSubstr;

// title must outlive the item, whose texts are views.
FeedItem Texts(std::string_view title) {
  FeedItem item;
  item.title = {ItemText::State::Present, title};
  item.link = {ItemText::State::Absent, ""};
  // A Failed text carries the reason in place of the content, and the reader has to bring it back.
  item.date = {ItemText::State::Failed, "too large"};
  // The explicit length keeps the NUL byte and the b after it; from the bare literal the view
  // would end after the a.
  item.description = {ItemText::State::PlainText, std::string_view("a\0b", 3)};
  return item;
}

TEST(ItemStream, carriesCountItemsAndFailureInAnyPieces) {
  ItemStreamWriter writer;
  writer.Item(Texts("one"));
  writer.Item(Texts(""));
  // The count is higher than the two items sent, as when a listing stops at its third item. Fewer
  // items than counted is valid; more is a broken stream, as a later test shows.
  writer.Count(5);
  writer.End(std::string("Item 3 of the feed has no title"));
  const std::string stream = writer.Take();
  // Pieces of one byte split each record inside its length and payload, so the reader must hold
  // partial records between calls to Feed.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, stream.size()}) {
    ItemStreamReader reader;
    for (std::size_t at = 0; at < stream.size(); at += piece) reader.Feed(stream.substr(at, piece));
    const auto document = reader.Finish();
    EXPECT_EQ(document->itemCount, 5u);
    ASSERT_EQ(document->listed.size(), 2u);
    EXPECT_EQ(document->listed[0].title.text, "one");
    // An empty title is still Present, which is not the same as Absent.
    EXPECT_EQ(document->listed[1].title.state, ItemText::State::Present);
    EXPECT_EQ(document->listed[1].link.state, ItemText::State::Absent);
    EXPECT_EQ(document->listed[1].date.text, "too large");
    EXPECT_EQ(document->listed[1].description.state, ItemText::State::PlainText);
    EXPECT_EQ(document->listed[1].description.text, std::string("a\0b", 3));
    EXPECT_EQ(document->listingFailure, "Item 3 of the feed has no title");
  }
}

// With no count before it, the failure is thrown by Finish. After a count, as in the test above,
// it is returned as listingFailure beside the items.
TEST(ItemStream, aFailureBeforeTheCountFailsTheLoad) {
  ItemStreamWriter writer;
  writer.End(std::string("Cannot fetch x: refused"));
  ItemStreamReader reader;
  reader.Feed(writer.Take());
  try {
    reader.Finish();
    FAIL() << "no failure";
  } catch (const feeds::FeedError& e) {
    EXPECT_STREQ(e.what(), "Cannot fetch x: refused");
  }
}

TEST(ItemStream, aBrokenStreamIsAFailureNeverATable) {
  // Returns a stream holding a count of 1, and a hand-built record: the kind byte, four length
  // bytes with the lowest first, then the payload. For 'Z' and "x" that is Z, 1, 0, 0, 0, x.
  const auto record = [](char kind, const std::string& payload) {
    ItemStreamWriter writer;
    writer.Count(1);
    std::string count = writer.Take();
    std::string out(1, kind);
    const auto size = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) out += static_cast<char>(size >> (8 * i) & 0xff);
    return std::pair{count, out + payload};
  };
  ItemStreamWriter one;
  one.Item(Texts("t"));
  const std::string item = one.Take();
  ItemStreamWriter end;
  end.End(std::nullopt);
  const std::string ok = end.Take();
  const auto [count, unknown] = record('Z', "x");
  // The rows below depart from the order item, count, end; counted lacks only the end.
  const std::string counted = item + count;
  struct Case {
    const char* name;
    std::string stream;
  };
  const std::vector<Case> cases = {
      {"nothing", ""},
      {"cut inside a record", counted.substr(0, counted.size() - 2)},
      {"no end", counted},
      {"a field after the count", count + item + ok},
      {"more items than counted", item + counted + ok},
      {"a second count", count + count + ok},
      {"an unknown record", unknown + count + ok},
      {"records after the end", counted + ok + ok},
      {"an item cut short", item.substr(0, 6) + count + ok},
      {"a length past any field", std::string("P\xff\xff\xff\xff", 5) + count},
  };
  for (const Case& c : cases) {
    ItemStreamReader reader;
    // Both calls sit in the try block because the failure may come from either.
    try {
      reader.Feed(c.stream);
      reader.Finish();
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const feeds::FeedError& e) {
      EXPECT_THAT(e.what(), HasSubstr("broken result")) << c.name;
    }
  }
}

}  // namespace

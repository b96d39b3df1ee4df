// SPDX-License-Identifier: MIT
#include "feeds/attributecounter.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "feeds/ruvofeed.h"

namespace {

using feeds::AttributeCounter;
using feeds::FeedError;
using Units = AttributeCounter::Units;

// n attributes, each " a=1".
std::u16string Attributes(int n) {
  std::u16string text;
  for (int i = 0; i < n; ++i) text += u" a=1";
  return text;
}

// The largest count that must still pass. The texts below hold exactly this many attributes, or
// one more, so that a count wrong by one in either direction shows.
constexpr int Bound = feeds::MaxAttributesPerElement;

const std::u16string Over = u"<a" + Attributes(Bound + 1) + u">";
const std::u16string AtBound = u"<a" + Attributes(Bound) + u">";

// The expected outcome belongs to the text alone; it must not depend on the encoding, the reading
// mode or how the bytes are cut.
struct Case {
  const char* name;
  std::u16string text;
  bool refused;
};

// Each case is read as UTF-8, UTF-16LE and UTF-16BE, unit by unit, and by
// jumping whole, split in two at every byte and one byte a piece: the outcome
// must be the same every time.
const std::vector<Case>& Cases() {
  // Many cases come in pairs: a tag over the bound is ignored inside a comment, CDATA section or
  // processing instruction, and refused once that construct has closed. The false ends check that
  // near misses such as "-- >" do not close it early. The non-ASCII units hold markup bytes:
  // U+3C3C is '<' twice and U+223C is '"' and '<', so a scan of UTF-16 by single bytes would see
  // markup that is not there.
  static const std::vector<Case> cases = {
      {"the bound itself", AtBound, false},
      {"one over the bound", Over, true},
      {"each tag counted from zero", AtBound + u"text" + AtBound, false},
      {"equals signs in text", u"<a>" + Attributes(Bound + 1) + u"</a>", false},
      {"markup inside a quoted value",
       u"<a b=\"<c" + Attributes(Bound + 1) + u"> -->]]>\">" + u"<d" + Attributes(Bound) + u">",
       false},
      {"the other quote inside a value", u"<a b='\"'" + Attributes(Bound) + u">", true},
      {"a tag left open by a '<'", u"<a" + Attributes(Bound) + u"<b" + Attributes(1) + u">", false},
      {"a tag in a comment", u"<!--" + Over + u"-->", false},
      {"a comment's false ends", u"<!-- - -> -- >- ->" + Over + u"--->", false},
      {"a tag after a comment", u"<!-- -- ->-->" + Over, true},
      {"a tag in a CDATA section", u"<![CDATA[" + Over + u"]]>", false},
      {"a CDATA section's false ends", u"<![CDATA[ ] ]> ] ]] > ]>" + Over + u"]]]>", false},
      {"a tag after a CDATA section", u"<![CDATA[]]>" + Over, true},
      {"a tag in a processing instruction", u"<?pi " + Over + u"?>", false},
      {"a processing instruction's false ends", u"<?pi ? > ?" + Over + u"?\?>", false},
      {"a tag after a processing instruction", u"<?pi?>" + Over, true},
      // Units whose bytes, one of them or both, are '<', '"', '-', ']' or '>'.
      {"non-ASCII units in text",
       u"\u3c3ca" + Attributes(Bound + 1) + u" \u223cb" + Attributes(Bound + 1) + u" \u3c00c" +
           Attributes(Bound + 1),
       false},
      {"non-ASCII units in a value", u"<a b=\"\u2222" + Attributes(Bound + 1) + u"\u3c22\">",
       false},
      {"non-ASCII units in a value, then its quote",
       u"<a b=\"\u2222\u223c\"" + Attributes(Bound) + u">\u3e3e", true},
      {"non-ASCII units beside a comment's end", u"<!--\u2d2d\u3e2d--\u3e00-" + Over + u"\u2d3e-->",
       false},
      {"non-ASCII units beside a CDATA section's end",
       u"<![CDATA[\u5d5d\u3e5d]\u5d00]\u3e00" + Over + u"]]>", false},
  };
  return cases;
}

// Encodes each unit by itself, which is enough as long as the texts hold no surrogate pairs; those
// of the table have none.
std::string Encode(const std::u16string& text, Units units) {
  std::string bytes;
  for (const char16_t unit : text) {
    // For U+3C22, high is 0x3C and low is 0x22: little-endian gives 22 3C, big-endian 3C 22.
    const auto high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xff);
    if (units == Units::Utf16Le) {
      bytes += {low, high};
    } else if (units == Units::Utf16Be) {
      bytes += {high, low};
    } else if (unit < 0x80) {
      bytes += static_cast<char>(unit);
    } else if (unit < 0x800) {
      bytes += {static_cast<char>(0xc0 | unit >> 6), static_cast<char>(0x80 | (unit & 0x3f))};
    } else {
      // The shifts bind tighter than & and |. U+223C becomes E2 88 BC, none of which is an ASCII
      // byte that could pass for markup.
      bytes += {static_cast<char>(0xe0 | unit >> 12), static_cast<char>(0x80 | (unit >> 6 & 0x3f)),
                static_cast<char>(0x80 | (unit & 0x3f))};
    }
  }
  return bytes;
}

// Whether scanning the pieces in turn was refused.
bool Refused(Units units, const std::vector<std::string_view>& pieces,
             AttributeCounter::Reading reading = AttributeCounter::Reading::Jumping) {
  // One counter takes all the pieces, so a tag, quote or comment begun in one piece must still be
  // open in the next.
  AttributeCounter counter(units, reading);
  try {
    for (const std::string_view piece : pieces) counter.Scan(piece);
  } catch (const FeedError&) {
    return true;
  }
  return false;
}

TEST(AttributeCounter, sameOutcomeForEveryEncodingAndSplit) {
  for (const Units units : {Units::Bytes, Units::Utf16Le, Units::Utf16Be}) {
    for (const Case& c : Cases()) {
      SCOPED_TRACE(std::string(c.name) + ", units " + std::to_string(static_cast<int>(units)));
      const std::string bytes = Encode(c.text, units);
      const std::string_view all(bytes);
      EXPECT_EQ(Refused(units, {all}, AttributeCounter::Reading::Stepping), c.refused)
          << "unit by unit";
      EXPECT_EQ(Refused(units, {all}), c.refused);
      // Both ends are included, which gives an empty first or last piece. In UTF-16 each odd
      // offset cuts a unit in half. The UTF-8 text at the bound has 2 + 256 * 4 + 1 = 1027 bytes
      // and so 1028 splits; ASSERT stops at the first bad one instead of listing them all.
      for (std::size_t split = 0; split <= all.size(); ++split) {
        ASSERT_EQ(Refused(units, {all.substr(0, split), all.substr(split)}), c.refused)
            << "split at byte " << split;
      }
      std::vector<std::string_view> bytewise;
      for (std::size_t i = 0; i < all.size(); ++i) bytewise.push_back(all.substr(i, 1));
      EXPECT_EQ(Refused(units, bytewise), c.refused) << "one byte a piece";
    }
  }
}

TEST(AttributeCounter, namesTheBound) {
  AttributeCounter counter;
  const std::string bytes = Encode(Over, Units::Bytes);
  try {
    counter.Scan(bytes);
    // Reached only when Scan returns normally; without it the test would pass with no exception at
    // all.
    FAIL() << "not refused";
  } catch (const FeedError& e) {
    EXPECT_STREQ(e.what(), "An element of the feed has more than 256 attributes");
  }
}

}  // namespace

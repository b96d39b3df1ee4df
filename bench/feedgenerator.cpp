// SPDX-License-Identifier: MIT
#include "bench/feedgenerator.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace bench {
namespace {

// splitmix64: small, fast, and the same sequence on every platform.
class Random {
 public:
  // The seed is the whole state: equal seeds give equal sequences, and a seed of 0 works like any
  // other.
  explicit Random(std::uint64_t seed) : m_state(seed) {}
  std::uint64_t Next() {
    // The state only steps by a constant; the lines below mix a copy of it. Unsigned arithmetic
    // wraps by definition, so the overflow is intended.
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [low, high].
  int Between(int low, int high) {
    // Between(52, 68) has 17 possible values: the remainder is 0 to 16 and the result 52 to 68.
    // Low must not exceed high, as a span of zero would divide by zero.
    return low + static_cast<int>(Next() % static_cast<std::uint64_t>(high - low + 1));
  }
  template <typename T, std::size_t N>
  const T& Pick(const std::array<T, N>& from) {
    // The array's length is part of the draw, so adding or removing a single word changes the
    // generated feeds and makes earlier timings hard to compare.
    return from[Next() % N];
  }

 private:
  std::uint64_t m_state;
};

// Words as the feed writes them inside an element: '&' already escaped.
constexpr std::array<std::string_view, 40> TitleWords = {
    "Zürich",   "Łódź",      "東京",   "café",         "naïve",    "São Paulo",     "Ωmega",
    "Kraków",   "Ærø",       "Straße", "Göteborg",     "Málaga",   "Île-de-France", "council",
    "approves", "new",       "budget", "for",          "rail",     "link",          "researchers",
    "find",     "faster",    "parser", "release",      "notes",    "&amp;",         "open",
    "source",   "desktop",   "reader", "update",       "security", "fix",           "weather",
    "warning",  "élections", "résumé", "Crème brûlée", "München"};

// These hold no markup characters and no "]]>", so they can stand in HTML as they are and cannot
// end a CDATA section early.
constexpr std::array<std::string_view, 24> BodyWords = {
    "the",     "council", "said",    "on",      "Tuesday", "that",   "Zürich", "résumé",
    "budget",  "will",    "include", "funding", "for",     "a",      "new",    "line",
    "between", "Łódź",    "and",     "Kraków",  "東京",    "reader", "naïve",  "parser"};

constexpr std::array<std::string_view, 7> Days = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
// Indexed from 0, while IsoDate prints 1 + index % 12; both give the same month, "Jan" and 01 for
// index 0.
constexpr std::array<std::string_view, 12> Months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Counts code points, so that "about 60 characters" holds for non-ASCII too.
std::size_t Characters(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. "ü" is C3 BC, of which only
    // C3 counts, so "Zürich" has 7 bytes but 6 characters.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string Title(Random& random, int index) {
  std::string title;
  const std::size_t target = static_cast<std::size_t>(random.Between(52, 68));
  // Whole words are added until the target is reached, so a title may run past it: at 58 of 60
  // characters, " council" makes 66. The entity "&amp;" counts as five characters.
  while (Characters(title) < target) {
    if (!title.empty()) title += ' ';
    title += random.Pick(TitleWords);
  }
  // Makes each title of a feed distinct, on top of the target length.
  title += " #" + std::to_string(index);
  return title;
}

// The middle of the descriptions' sizes: REZI_BENCH_DESCRIPTION_BYTES, or 900.
int DescriptionBytes() {
  // Read once per process; changing the variable after the first call has no effect.
  static const int bytes = [] {
    const char* set = std::getenv("REZI_BENCH_DESCRIPTION_BYTES");
    const int value = set != nullptr ? std::atoi(set) : 0;
    // atoi gives 0 for text that is no number, so that case, zero and negative values all fall
    // back to 900.
    return value > 0 ? value : 900;
  }();
  return bytes;
}

// HTML of two thirds to four thirds of DescriptionBytes() characters (600 to
// 1,200 by default): paragraphs with emphasis and links.
std::string DescriptionHtml(Random& random, int index) {
  const int middle = DescriptionBytes();
  // Integer arithmetic, multiplied before dividing: 900 gives 600 to 1200, and 100 gives 66 to
  // 133.
  const std::size_t target =
      static_cast<std::size_t>(random.Between(middle * 2 / 3, middle * 4 / 3));
  std::string html = "<p>";
  int sentence = 0;
  // Counts bytes, markup included, unlike Title, which counts characters. The check comes once a
  // sentence, so the text can pass the target by a sentence and its tags.
  while (html.size() < target) {
    const int words = random.Between(6, 14);
    for (int w = 0; w < words; ++w) {
      if (w > 0) html += ' ';
      const std::string_view word = random.Pick(BodyWords);
      // Three of the twelve outcomes add markup, so about one word in four is bold, italic or a
      // link. The word is drawn before this number; swapping the draws would change every feed.
      switch (random.Next() % 12) {
        case 0:
          html += "<b>" + std::string(word) + "</b>";
          break;
        case 1:
          html += "<i>" + std::string(word) + "</i>";
          break;
        case 2:
          html += "<a href=\"https://news.example.org/topic/" + std::to_string(index) + "\">" +
                  std::string(word) + "</a>";
          break;
        default:
          html += word;
      }
    }
    html += ". ";
    // Starts a new paragraph after sentences 3, 6, 9 and so on. If the loop ends just then, the
    // closing tag below leaves an empty paragraph, still balanced.
    if (++sentence % 3 == 0) html += "</p><p>";
  }
  html += "</p>";
  return html;
}

std::string Escaped(std::string_view html) {
  std::string text;
  // A quarter extra is room for the entities; the string grows by itself if they need more.
  text.reserve(html.size() + html.size() / 4);
  for (const char c : html) {
    // Going byte by byte is enough, since every byte of a multi-byte UTF-8 character is 0x80 or
    // above and never equals one of these four. A parser undoes this one layer and gets the HTML
    // back.
    const char* entity = c == '<'   ? "&lt;"
                         : c == '>' ? "&gt;"
                         : c == '&' ? "&amp;"
                         : c == '"' ? "&quot;"
                                    : nullptr;
    if (entity != nullptr) {
      text += entity;
    } else {
      text += c;
    }
  }
  return text;
}

std::string RfcDate(int index) {
  char text[64];
  // The views are copied into strings because %s needs a terminating null; the temporaries live
  // until the call ends. Days run from 1 to 28, which every month has.
  std::snprintf(text, sizeof text, "%s, %02d %s 2026 %02d:%02d:%02d GMT",
                std::string(Days[index % 7]).c_str(), 1 + index % 28,
                std::string(Months[index % 12]).c_str(), index % 24, (index * 7) % 60,
                (index * 13) % 60);
  return text;
}

std::string IsoDate(int index) {
  char text[64];
  // Uses the same arithmetic as RfcDate, so an item with both dates names one moment twice. Index
  // 31 gives 2026-08-04T07:37:43Z.
  std::snprintf(text, sizeof text, "2026-%02d-%02dT%02d:%02d:%02dZ", 1 + index % 12, 1 + index % 28,
                index % 24, (index * 7) % 60, (index * 13) % 60);
  return text;
}

// An item's own address, the same in both formats.
std::string StoryLink(int index) {
  // Adding 100000 keeps the number at six digits for all of FeedSizes: the last story of the
  // largest feed is 132766.
  return "https://news.example.org/2026/" + std::to_string(1 + index % 12) + "/story-" +
         std::to_string(100000 + index) + ".html";
}

// The same entries as Atom 1.0: a link's href, an id, updated on all and
// published on most, the description as summary (escaped) or content (CDATA),
// a category's term and an author.
std::string GenerateAtomFeed(int items) {
  // Same seed as in GenerateFeed, and the same order of draws for each entry: title, description,
  // category. That order is what gives entry i the same text in both formats, so a draw added to
  // one must be added to the other.
  Random random(0x5EEDu + static_cast<std::uint64_t>(items));
  std::string feed =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n";
  // An estimate that avoids repeated regrowth, 171,024 bytes for 100 items; it is no limit.
  feed.reserve(static_cast<std::size_t>(items) * 1700 + 1024);
  feed += "  <title>Benchmark desk: " + std::to_string(items) + " entries</title>\n";
  feed += "  <link href=\"https://news.example.org/\"/>\n  <id>https://news.example.org/</id>\n";
  feed += "  <updated>2026-01-01T00:00:00Z</updated>\n";
  for (int i = 0; i < items; ++i) {
    const std::string link = StoryLink(i);
    const std::string title = Title(random, i);
    const std::string html = DescriptionHtml(random, i);
    feed += "  <entry>\n    <title>" + title + "</title>\n";
    feed += "    <link rel=\"alternate\" type=\"text/html\" href=\"" + link + "\"/>\n";
    feed += "    <id>" + link + "</id>\n    <updated>" + IsoDate(i) + "</updated>\n";
    // Entries 19, 39, 59 and so on have only the updated date; in RSS the same items have no date
    // at all.
    if (i % 20 != 19) feed += "    <published>" + IsoDate(i) + "</published>\n";
    // CDATA takes the HTML unescaped, while the summary needs Escaped(), or its tags would become
    // XML elements.
    feed += i % 2 == 0 ? "    <content type=\"html\"><![CDATA[" + html + "]]></content>\n"
                       : "    <summary type=\"html\">" + Escaped(html) + "</summary>\n";
    // The title words are escaped already, so they fit an attribute as they are; escaping again
    // would double the "&amp;".
    feed += "    <category term=\"" + std::string(random.Pick(TitleWords)) + "\"/>\n";
    feed += "    <author><name>Desk " + std::to_string(i % 97) + "</name></author>\n  </entry>\n";
  }
  feed += "</feed>\n";
  return feed;
}

}  // namespace

std::string FeedPath(int items) { return "/feed-" + std::to_string(items) + ".xml"; }

std::string GenerateFeed(int items) {
  const char* format = std::getenv("REZI_BENCH_FORMAT");
  // Only the exact value "atom" switches the format. The variable is read on each call, unlike the
  // description size.
  if (format != nullptr && std::string_view(format) == "atom") return GenerateAtomFeed(items);
  Random random(0x5EEDu + static_cast<std::uint64_t>(items));
  std::string feed;
  feed.reserve(static_cast<std::size_t>(items) * 1600 + 1024);
  feed +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<rss version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
      "  <channel>\n"
      "    <title>Benchmark desk: ";
  feed += std::to_string(items);
  feed +=
      " items</title>\n"
      "    <link>https://news.example.org/</link>\n"
      "    <description>A generated feed for timing the reader.</description>\n"
      "    <language>en</language>\n";
  for (int i = 0; i < items; ++i) {
    const std::string link = StoryLink(i);
    feed += "    <item>\n      <title>";
    // Written without Escaped(), because TitleWords are already in escaped form.
    feed += Title(random, i);
    feed += "</title>\n      <link>";
    feed += link;
    feed += "</link>\n      <guid isPermaLink=\"true\">";
    feed += link;
    feed += "</guid>\n      <description>";
    const std::string html = DescriptionHtml(random, i);
    if (i % 2 == 0) {
      feed += "<![CDATA[" + html + "]]>";
    } else {
      feed += Escaped(html);
    }
    feed += "</description>\n";
    // Most items carry pubDate, one in five dc:date instead, one in ten both
    // (dc:date first), and one in twenty neither.
    const int kind = i % 20;
    // Of each twenty items, 3 and 13 carry both dates, 7 and 17 only dc:date, 19 none, and the
    // other fifteen only pubDate.
    if (kind == 3 || kind == 13) {
      feed += "      <dc:date>" + IsoDate(i) + "</dc:date>\n";
      feed += "      <pubDate>" + RfcDate(i) + "</pubDate>\n";
    } else if (kind == 7 || kind == 17) {
      feed += "      <dc:date>" + IsoDate(i) + "</dc:date>\n";
    } else if (kind != 19) {
      feed += "      <pubDate>" + RfcDate(i) + "</pubDate>\n";
    }
    feed += "      <category>" + std::string(random.Pick(TitleWords)) + "</category>\n";
    feed += "      <dc:creator>Desk " + std::to_string(i % 97) + "</dc:creator>\n";
    feed += "    </item>\n";
  }
  feed += "  </channel>\n</rss>\n";
  return feed;
}

}  // namespace bench

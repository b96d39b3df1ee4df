// SPDX-License-Identifier: MIT
// Hostile feeds served from 127.0.0.1, loaded the way the main window loads
// them: fetch and parse, list, take the details and build the headline page.
// Each ends with a clear failure or a list, within a bounded time and memory,
// without reading a local file or asking the network for anything but the
// feed, and a normal feed loads fine afterwards.
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/addresssanitizer.h"
#include "feeds/ruvofeed.h"
#include "pages/pages.h"
#include "tests/hostile/activecontent.h"
#include "tests/support/httpserver.h"
#include "tests/support/testfolder.h"

namespace {

namespace fs = std::filesystem;
using feeds::FeedError;
using feeds::FetchOptions;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testsupport::HttpServer;

constexpr std::size_t MiB = std::size_t{1} << 20;

using common::UnderAddressSanitizer;

// Peak memory a hostile load may add. AddressSanitizer keeps freed blocks in
// quarantine (256 MiB) and pads every block, so it gets more room. The
// expansion and many-node fixtures would need gigabytes without their bounds.
constexpr std::size_t MemoryBound = (UnderAddressSanitizer ? 768 : 384) * MiB;

// Long enough for any bounded load on a slow machine; a load that runs into
// it has lost its bound (ctest's timeout catches a real hang).
constexpr auto TimeBound = std::chrono::seconds(120);

std::string Rss(const std::string& items, const std::string& prologue = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + prologue +
         "<rss version=\"2.0\"><channel>" + items + "</channel></rss>\n";
}

std::string Item(const std::string& title, const std::string& description = "d",
                 const std::string& link = "http://127.0.0.1/l", const std::string& date = "") {
  std::string item = "<item><title>" + title + "</title><link>" + link + "</link><description>" +
                     description + "</description>";
  if (!date.empty()) item += "<pubDate>" + date + "</pubDate>";
  return item + "</item>";
}

// UTF-16LE with its byte-order mark, for text that is all ASCII.
std::string Utf16(std::string_view ascii) {
  std::string wide = "\xFF\xFE";
  for (const char c : ascii) {
    wide += c;
    wide += '\0';
  }
  return wide;
}

// A field of /proc/self/status, in bytes.
std::size_t StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stoul(line.substr(field.size() + 1)) * 1024;
  }
  ADD_FAILURE() << "no " << field << " in /proc/self/status";
  return 0;
}

// Resident memory and its peak. getrusage's peak cannot be reset, and would
// keep the peak of building a fixture; the kernel's high-water mark can. A
// child forked to read the feed starts with this process's pages: its peak
// counts from the same start.
class PeakRss {
 public:
  PeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
    m_start = StatusBytes("VmRSS");
  }
  std::size_t Growth(std::size_t childPeak = 0) const {
    const std::size_t peak = std::max(StatusBytes("VmHWM"), childPeak);
    return peak > m_start ? peak - m_start : 0;
  }

 private:
  std::size_t m_start;
};

// Everything one load gives: what the main window would show or report.
struct Outcome {
  std::string failure;  // of the fetch, the parse or the listing; empty when none
  std::vector<std::string> titles;
  std::vector<std::string> detailFailures;
  std::vector<std::string> pages;  // headline pages of the first items
  std::size_t peakGrowth = 0;
  std::size_t childPeak = 0;  // of the process that read the feed
  std::chrono::steady_clock::duration took{};

  // Every text the program could show or write.
  std::string AllText() const {
    std::string text = failure;
    for (const auto* list : {&titles, &detailFailures, &pages}) {
      for (const std::string& piece : *list) text += "\n" + piece;
    }
    return text;
  }
};

Outcome Load(const std::string& source, const feeds::LoadOptions& loadOptions = {},
             std::size_t pagesWanted = 3) {
  Outcome outcome;
  const PeakRss peak;
  const auto start = std::chrono::steady_clock::now();
  std::optional<feeds::RuvoItemTable> table(std::in_place);
  std::size_t childPeak = 0;
  feeds::LoadOptions options = loadOptions;
  options.peakResidentBytes = &childPeak;
  try {
    const auto document = feeds::LoadRuvoDocument(source, options);
    feeds::ListHeadlines(document, *table,
                         [&](std::string_view title) { outcome.titles.emplace_back(title); });
  } catch (const FeedError& e) {
    outcome.failure = e.what();
  }
  for (std::size_t position = 0; position < std::min(outcome.titles.size(), pagesWanted);
       ++position) {
    try {
      outcome.pages.push_back(
          pages::HeadlinePageText(feeds::GetHeadlineDetails(table, std::int16_t(position))));
    } catch (const FeedError& e) {
      outcome.detailFailures.push_back(e.what());
    }
  }
  outcome.took = std::chrono::steady_clock::now() - start;
  outcome.peakGrowth = peak.Growth(childPeak);
  outcome.childPeak = childPeak;
  return outcome;
}

// Tells whether anything opened or read a file after the watch began.
class OpenWatch {
 public:
  explicit OpenWatch(const fs::path& path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(m_fd, 0) << "inotify: " << std::strerror(errno);
    EXPECT_GE(::inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_ACCESS), 0)
        << path << ": " << std::strerror(errno);
  }
  ~OpenWatch() { ::close(m_fd); }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  bool Touched() const {
    alignas(inotify_event) char events[4096];
    return ::read(m_fd, events, sizeof events) > 0;
  }

 private:
  int m_fd;
};

class HostileFeeds : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = testsupport::FreshTestFolder("rezi-hostile");
    m_server.Serve("/normal.xml", Rss(Item("Normal one", "&lt;p&gt;first&lt;/p&gt;") +
                                      Item("Normal two", "&lt;p&gt;second&lt;/p&gt;")));
  }

  // The program stays usable: the next load of a normal feed works.
  void TearDown() override {
    const Outcome normal = Load(m_server.Url("/normal.xml"));
    EXPECT_EQ(normal.failure, "");
    EXPECT_THAT(normal.titles, ElementsAre("Normal one", "Normal two"));
    ASSERT_EQ(normal.pages.size(), 2u);
    EXPECT_THAT(normal.pages[1], HasSubstr("<p>second</p>"));
    fs::remove_all(m_folder);
  }

  // A file whose text must never show up anywhere.
  fs::path Marker() {
    const fs::path path = m_folder / "marker.txt";
    std::ofstream(path) << MarkerText;
    return path;
  }

  static void ExpectEndsInBounds(const Outcome& outcome) {
    EXPECT_LT(outcome.took, TimeBound);
    EXPECT_LT(outcome.peakGrowth, MemoryBound) << outcome.peakGrowth / MiB << " MiB";
  }

  // The load listed the one headline "Quadratic", whose description alone
  // was refused for its size, and ended in bounds.
  static void ExpectOnlyTheDescriptionRefused(const Outcome& outcome) {
    EXPECT_EQ(outcome.failure, "");
    EXPECT_THAT(outcome.titles, ElementsAre("Quadratic"));
    EXPECT_THAT(outcome.detailFailures,
                ElementsAre("The description of an item is larger than 16 MiB"));
    ExpectEndsInBounds(outcome);
  }

  // The load failed as the matcher says, listed nothing and ended in bounds.
  static void ExpectFailsInBounds(const Outcome& outcome,
                                  const testing::Matcher<const std::string&>& failure) {
    EXPECT_THAT(outcome.failure, failure);
    EXPECT_THAT(outcome.titles, IsEmpty());
    ExpectEndsInBounds(outcome);
  }

  static constexpr const char* MarkerText = "REZI-MARKER-7f3a-never-shown";
  fs::path m_folder;
  HttpServer m_server;
};

TEST_F(HostileFeeds, entityExpansionIsStoppedOrBounded) {
  // Billion laughs: ten levels of ten references each.
  std::string laughs = "<!ENTITY l0 \"lol\">";
  for (int level = 1; level <= 10; ++level) {
    std::string refs;
    for (int i = 0; i < 10; ++i) refs += "&l" + std::to_string(level - 1) + ";";
    laughs += "<!ENTITY l" + std::to_string(level) + " \"" + refs + "\">";
  }
  m_server.Serve("/laughs.xml", Rss(Item("&l10;"), "<!DOCTYPE rss [" + laughs + "]>\n"));
  const Outcome laughed = Load(m_server.Url("/laughs.xml"));
  ExpectFailsInBounds(laughed, HasSubstr("The feed is not well-formed XML: "));

  // Quadratic blow-up: 140 KB of feed whose description, link and date
  // would each be 800 MB; libxml2 lets it through, the field bound stops it.
  std::string refs;
  for (int i = 0; i < 40000; ++i) refs += "&e;";
  m_server.Serve("/quadratic.xml",
                 Rss(Item("Quadratic", refs, refs, refs),
                     "<!DOCTYPE rss [<!ENTITY e \"" + std::string(20000, 'x') + "\">]>\n"));
  ExpectOnlyTheDescriptionRefused(Load(m_server.Url("/quadratic.xml")));
}

TEST_F(HostileFeeds, anEntityThatDoesNotBalanceEndsTheReading) {
  // Its content closes an element it never opened; the entities that
  // reference it are read no further once the parser has failed.
  m_server.Serve("/unbalanced.xml",
                 Rss(Item("&c;&c;"),
                     "<!DOCTYPE rss [<!ENTITY a \"a</x>aaaa\"><!ENTITY b "
                     "\"&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;??&b;\">]>\n"));
  ExpectFailsInBounds(Load(m_server.Url("/unbalanced.xml")),
                      HasSubstr("The feed is not well-formed XML: "));
}

TEST_F(HostileFeeds, externalEntitiesNeverReadALocalFile) {
  const fs::path marker = Marker();
  const std::string url = "file://" + marker.string();
  const std::string feed = Rss(
      Item("[&file;&relative;]", "[&file;]", "http://127.0.0.1/&file;", "&file;") +
          "<item><title><xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" href=\"" + url +
          "\" parse=\"text\"/>xi</title><link>l</link><description>d</description></item>",
      "<!DOCTYPE rss SYSTEM \"" + url + "\" [\n<!ENTITY file SYSTEM \"" + url +
          "\">\n<!ENTITY relative SYSTEM \"marker.txt\">\n<!ENTITY % param SYSTEM \"" + url +
          "\"> %param;\n]>\n");
  m_server.Serve("/feed.xml", feed);
  // The same feed as a local file beside the marker, where a relative
  // system identifier would name the marker itself.
  const fs::path local = m_folder / "local.xml";
  std::ofstream(local) << feed;

  const OpenWatch watch(marker);
  for (const std::string& source : {m_server.Url("/feed.xml"), local.string()}) {
    const Outcome outcome = Load(source);
    EXPECT_EQ(outcome.failure, "") << source;
    EXPECT_THAT(outcome.titles, ElementsAre("[]", "xi")) << source;
    EXPECT_THAT(outcome.AllText(), Not(HasSubstr(MarkerText))) << source;
  }
  EXPECT_FALSE(watch.Touched()) << "the marker file was opened";
}

TEST_F(HostileFeeds, neverAsksTheServerForADtdOrEntity) {
  const std::string dtd = m_server.Url("/feed.dtd");
  m_server.Serve("/feed.dtd", "<!ENTITY fromdtd \"FROM-THE-DTD\">");
  m_server.Serve("/entity.txt", "FROM-THE-ENTITY");
  m_server.Serve("/feed.xml",
                 Rss(Item("[&remote;&fromdtd;]"),
                     "<!DOCTYPE rss SYSTEM \"" + dtd + "\" [\n<!ENTITY remote SYSTEM \"" +
                         m_server.Url("/entity.txt") + "\">\n<!ENTITY % param SYSTEM \"" + dtd +
                         "\"> %param;\n]>\n"));
  const Outcome outcome = Load(m_server.Url("/feed.xml"));
  EXPECT_EQ(outcome.failure, "");
  EXPECT_THAT(outcome.titles, ElementsAre("[]"));
  std::vector<std::string> asked;
  for (const auto& request : m_server.Requests()) asked.push_back(request.path);
  EXPECT_THAT(asked, ElementsAre("/feed.xml"));
}

TEST_F(HostileFeeds, hugeFieldsEndClearlyOrList) {
  // A 40 MB description: beyond libxml2's 10 MB text node, which it reports.
  m_server.Serve("/description.xml", Rss(Item("Big", std::string(40'000'000, 'd'))));
  const Outcome big = Load(m_server.Url("/description.xml"));
  EXPECT_THAT(big.failure, HasSubstr("The feed is not well-formed XML: "));
  EXPECT_THAT(big.failure, HasSubstr(m_server.Url("/description.xml")));
  ExpectEndsInBounds(big);

  // A 1 MB title of markup lists, and its page shows it as harmless text.
  const std::string unit = "word <b>bold</b> <i onclick=x> ";
  const std::size_t units = 1'000'000 / unit.size() + 1;
  std::string title;
  for (std::size_t i = 0; i < units; ++i)
    title += "word &lt;b&gt;bold&lt;/b&gt; &lt;i onclick=x&gt; ";
  m_server.Serve("/title.xml", Rss(Item(title)));
  const Outcome titled = Load(m_server.Url("/title.xml"));
  EXPECT_EQ(titled.failure, "");
  ASSERT_EQ(titled.titles.size(), 1u);
  EXPECT_EQ(titled.titles[0].size(), units * unit.size());
  ASSERT_EQ(titled.pages.size(), 1u);
  EXPECT_THAT(hostile::ActiveContent(titled.pages[0]), IsEmpty());
  ExpectEndsInBounds(titled);
}

TEST_F(HostileFeeds, fortyThousandItemsListTheMostThenFail) {
  std::string items;
  for (int i = 1; i <= 40000; ++i) items += Item("t" + std::to_string(i));
  m_server.Serve("/many.xml", Rss(items));
  const Outcome outcome = Load(m_server.Url("/many.xml"));
  EXPECT_EQ(outcome.failure, "The feed has more than 32767 headlines");
  ASSERT_EQ(outcome.titles.size(), 32767u);
  EXPECT_EQ(outcome.titles.back(), "t32767");
  EXPECT_EQ(outcome.pages.size(), 3u);
  ExpectEndsInBounds(outcome);
}

// An Atom feed of the entries, after the prologue.
std::string AtomFeed(const std::string& entries, const std::string& prologue = "") {
  return "<?xml version=\"1.0\"?>\n" + prologue + "<feed xmlns=\"http://www.w3.org/2005/Atom\">" +
         entries + "</feed>\n";
}

// RSS 1.0 and Atom keep RSS 2.0's bounds: the headline count, a field's size
// (also as serialized xhtml), entity expansion and the node bound. First the
// headline count.
TEST_F(HostileFeeds, rss10AndAtomKeepTheHeadlineBound) {
  std::string entries, items;
  for (int i = 1; i <= 40000; ++i) {
    const std::string n = std::to_string(i);
    entries += "<entry><title>t" + n + "</title><link href=\"http://127.0.0.1/" + n +
               "\"/><summary>s</summary></entry>";
    items += "<item><title>t" + n + "</title><link>http://127.0.0.1/" + n +
             "</link><description>d</description></item>";
  }
  m_server.Serve("/many.atom", AtomFeed(entries));
  m_server.Serve("/many.rdf",
                 "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                 "xmlns=\"http://purl.org/rss/1.0/\"><channel/>" +
                     items + "</rdf:RDF>");
  for (const char* path : {"/many.atom", "/many.rdf"}) {
    const Outcome outcome = Load(m_server.Url(path));
    SCOPED_TRACE(path);
    EXPECT_EQ(outcome.failure, "The feed has more than 32767 headlines");
    ASSERT_EQ(outcome.titles.size(), 32767u);
    EXPECT_EQ(outcome.titles.back(), "t32767");
    EXPECT_EQ(outcome.pages.size(), 3u);
    ExpectEndsInBounds(outcome);
  }
}

// Entity references that build a huge text, plain and as xhtml markup.
TEST_F(HostileFeeds, atomKeepsTheFieldBoundOfExpandedEntities) {
  std::string refs;
  for (int i = 0; i < 40000; ++i) refs += "&e;";
  const std::string declaration =
      "<!DOCTYPE feed [<!ENTITY e \"" + std::string(20000, 'x') + "\">]>\n";
  for (const std::string& summary :
       {"<summary>" + refs + "</summary>",
        "<summary type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\"><b title=\"" + refs +
            "\">x</b>" + refs + "</div></summary>"}) {
    m_server.Serve("/quadratic.atom", AtomFeed("<entry><title>Quadratic</title><link href=\"http://"
                                               "127.0.0.1/q\"/>" +
                                                   summary + "</entry>",
                                               declaration));
    ExpectOnlyTheDescriptionRefused(Load(m_server.Url("/quadratic.atom")));
  }
}

// Billion laughs in an Atom title.
TEST_F(HostileFeeds, atomKeepsTheEntityBound) {
  std::string laughs = "<!ENTITY l0 \"lol\">";
  for (int level = 1; level <= 10; ++level) {
    std::string refsOfLevel;
    for (int i = 0; i < 10; ++i) refsOfLevel += "&l" + std::to_string(level - 1) + ";";
    laughs += "<!ENTITY l" + std::to_string(level) + " \"" + refsOfLevel + "\">";
  }
  m_server.Serve("/laughs.atom",
                 AtomFeed("<entry><title type=\"xhtml\"><div xmlns=\"http://www.w3.org/"
                          "1999/xhtml\">&l10;</div></title></entry>",
                          "<!DOCTYPE feed [" + laughs + "]>\n"));
  ExpectFailsInBounds(Load(m_server.Url("/laughs.atom")),
                      HasSubstr("The feed is not well-formed XML: "));
}

// Millions of tiny nodes in xhtml content, gzip-compressed on the wire.
TEST_F(HostileFeeds, atomKeepsTheNodeBound) {
  std::string tiny;
  while (tiny.size() < 24 * MiB) tiny += "<b/>";
  m_server.ServeGzip(
      "/tiny.atom.gz",
      AtomFeed("<entry><title>Tiny</title><content type=\"xhtml\"><div xmlns=\"http://"
               "www.w3.org/1999/xhtml\">" +
               tiny + "</div></content></entry>"));
  const Outcome tinyNodes = Load(m_server.Url("/tiny.atom.gz"));
  EXPECT_THAT(tinyNodes.failure, HasSubstr("elements, attributes, references, texts and comments"));
  ExpectEndsInBounds(tinyNodes);
}

// A web page is read only as far as its head: an endless page ends soon, and
// a page of endless feed links names at most ten.
TEST_F(HostileFeeds, aWebPageIsReadNoFurtherThanItsHead) {
  std::string links = "<!DOCTYPE html>\n<html><head>";
  for (int i = 0; i < 100000; ++i) {
    links += "<link rel=alternate type=application/rss+xml href=/f" + std::to_string(i) + ">";
  }
  m_server.Serve("/links.html", links + "</head></html>");
  const Outcome named = Load(m_server.Url("/links.html"));
  std::string expected = m_server.Url("/links.html") +
                         " is not a feed: it is an HTML web page. The page names its feeds: ";
  for (int i = 0; i < 10; ++i)
    expected += (i > 0 ? ", " : "") + m_server.Url("/f" + std::to_string(i));
  ExpectFailsInBounds(named, expected + ". Give one of those addresses instead.");

  m_server.Flood("/endless.html", "<!DOCTYPE html>\n<html><body>",
                 std::string(4000, 'p') + "<p>\n");
  const Outcome endless = Load(m_server.Url("/endless.html"));
  ExpectFailsInBounds(endless, m_server.Url("/endless.html") +
                                   " is not a feed: it is an HTML web page. Give the address of "
                                   "the site's RSS or Atom feed instead; this page names none.");
}

TEST_F(HostileFeeds, deepNestingIsRefused) {
  std::string open, close;
  for (int i = 0; i < 100000; ++i) {
    open += "<d>";
    close += "</d>";
  }
  m_server.Serve("/deep.xml", Rss(Item("Deep", open + close)));
  const Outcome outcome = Load(m_server.Url("/deep.xml"));
  ExpectFailsInBounds(outcome,
                      HasSubstr("The feed is not well-formed XML: there is an error at line"));

  // The same depth as markup in a description reaches the sanitizer.
  std::string markup;
  for (int i = 0; i < 100000; ++i) markup += "&lt;div&gt;";
  m_server.Serve("/deep-markup.xml", Rss(Item("Deep markup", markup + "&lt;script&gt;x()")));
  const Outcome page = Load(m_server.Url("/deep-markup.xml"));
  EXPECT_EQ(page.failure, "");
  ASSERT_EQ(page.pages.size(), 1u);
  EXPECT_THAT(hostile::ActiveContent(page.pages[0]), IsEmpty());
  ExpectEndsInBounds(page);
}

TEST_F(HostileFeeds, badBytesAreAFailureThatSaysWhy) {
  struct Case {
    const char* name;
    std::string feed;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"invalid UTF-8", Rss(Item("bad \xC3\x28 \xFF\xFE bytes")), "UTF-8"},
      {"truncated UTF-8 at the end", Rss(Item("cut")) + "\xE2\x82", ""},
      {"NUL in text", Rss(Item(std::string("nul\0byte", 8))), "0x0"},
      {"NUL before the root", std::string("\0\0\0\0", 4) + Rss(Item("x")), ""},
      {"a lone surrogate in UTF-16", Utf16(Rss(Item("x"))).insert(40, "\x00\xD8", 2),
       "input conversion failed due to input error, bytes 0x00 0xD8"},
  };
  for (const Case& c : cases) {
    const std::string path = "/" + std::to_string(&c - cases.data());
    m_server.Serve(path, c.feed);
    const Outcome outcome = Load(m_server.Url(path));
    EXPECT_THAT(outcome.failure, HasSubstr("well-formed XML")) << c.name;
    EXPECT_THAT(outcome.failure, HasSubstr(c.message)) << c.name;
    EXPECT_THAT(outcome.titles, IsEmpty()) << c.name;
  }
}

TEST_F(HostileFeeds, endlessBodyStopsAtTheSizeCap) {
  m_server.Flood("/endless", "<rss><channel>",
                 "<item><title>" + std::string(4000, 'm') + "</title></item>\n");
  const Outcome outcome = Load(m_server.Url("/endless"));
  ExpectFailsInBounds(outcome, "Cannot fetch " + m_server.Url("/endless") + ": larger than 64 MiB");
}

TEST_F(HostileFeeds, manyTinyNodesStayBounded) {
  // Well within the size cap, and about 100 KB on the wire: millions of
  // nodes of a few bytes each, which the parsed tree holds at over a
  // hundred bytes apiece.
  struct Case {
    const char* name;
    std::string repeated;
  };
  const std::vector<Case> cases = {{"entity references", "&e;"}, {"comments", "<!---->"}};
  for (const Case& c : cases) {
    std::string title;
    while (title.size() < 24 * MiB) title += c.repeated;
    const std::string path = "/" + std::to_string(&c - cases.data()) + ".xml.gz";
    m_server.ServeGzip(path, Rss(Item(title), "<!DOCTYPE rss [<!ENTITY e \"\">]>\n"));
    const Outcome outcome = Load(m_server.Url(path));
    SCOPED_TRACE(c.name);
    ExpectEndsInBounds(outcome);
  }
}

TEST_F(HostileFeeds, markupOfQuadraticParseCostEndsInBounds) {
  // libxml2 checks each attribute of a start tag against those before it,
  // and each declared attribute default against the attributes of every
  // element of its name, all within one parse call that no transfer timeout
  // interrupts: each of these would take minutes.
  constexpr int Attributes = 160000;
  std::string tag = "<x", hidden = "<x";
  for (int i = 0; i < Attributes; ++i) {
    tag += " a" + std::to_string(i) + "=''";
    hidden += " a" + std::to_string(i) + "&#61;&#39;&#39;";  // an entity's = and '
  }
  std::string defaults, elements;
  for (int i = 0; i < 10000; ++i) defaults += " d" + std::to_string(i) + " CDATA ''";
  for (int i = 0; i < 800; ++i) elements += "<x/>";
  struct Case {
    const char* name;
    std::string feed;
  };
  const std::vector<Case> cases = {
      {"a start tag of 160,000 attributes", Rss(Item("t", tag + "/>"))},
      {"the same in UTF-16", Utf16(Rss(Item("t", tag + "/>")))},
      {"an entity whose text is that tag",
       Rss(Item("&x;"), "<!DOCTYPE rss [<!ENTITY x \"" + hidden + "/>\">]>\n")},
      {"10,000 attribute defaults on 800 elements",
       Rss(Item("t", elements), "<!DOCTYPE rss [<!ATTLIST x" + defaults + ">]>\n")},
  };
  FetchOptions options;
  options.transferTimeoutSeconds = 3;
  for (const Case& c : cases) {
    const std::string path = "/" + std::to_string(&c - cases.data());
    m_server.Serve(path, c.feed);
    const Outcome outcome = Load(m_server.Url(path), options);
    EXPECT_LT(outcome.took, std::chrono::seconds(20)) << c.name;
    EXPECT_LT(outcome.peakGrowth, MemoryBound) << c.name;
  }
}

TEST_F(HostileFeeds, aByteASecondIsGivenUp) {
  m_server.Drip("/drip", Rss(Item("Slow")));
  FetchOptions options;
  options.lowSpeedSeconds = 2;
  const Outcome outcome = Load(m_server.Url("/drip"), options);
  EXPECT_THAT(outcome.failure, HasSubstr("Cannot fetch " + m_server.Url("/drip")));
  EXPECT_THAT(outcome.failure, HasSubstr("too slow"));
  EXPECT_LT(outcome.took, std::chrono::seconds(50));  // the whole drip takes minutes
}

TEST_F(HostileFeeds, redirectsEndAtTheirLimitAndNeverLeaveHttp) {
  m_server.Redirect("/ping", "/pong");
  m_server.Redirect("/pong", "/ping", 301);
  const Outcome loop = Load(m_server.Url("/ping"));
  EXPECT_THAT(loop.failure, HasSubstr("Cannot fetch " + m_server.Url("/ping")));
  EXPECT_THAT(loop.failure, HasSubstr("redirects"));
  EXPECT_LE(m_server.Requests().size(), 11u);

  const fs::path marker = Marker();
  const OpenWatch watch(marker);
  m_server.Redirect("/to-file", "file://" + marker.string());
  m_server.Redirect("/to-file-later", "/to-file", 307);
  for (const char* path : {"/to-file", "/to-file-later"}) {
    const Outcome outcome = Load(m_server.Url(path));
    EXPECT_THAT(outcome.failure, HasSubstr("redirected to file://" + marker.string())) << path;
    EXPECT_THAT(outcome.AllText(), Not(HasSubstr(MarkerText))) << path;
  }
  EXPECT_FALSE(watch.Touched()) << "the marker file was opened";
}

TEST_F(HostileFeeds, pagesOfHostileFieldsRunNoScript) {
  const std::vector<std::string> items = {
      Item("<![CDATA[<script>alert(1)</script>Title]]>", "&lt;img src=x onerror=alert(2)&gt;",
           "javascript:alert(3)", "&lt;svg onload=alert(4)&gt;"),
      Item("&lt;scr&lt;script&gt;ipt&gt;alert(5)&lt;/script&gt;",
           "<![CDATA[<a href=\"jav&#x09;ascript:alert(6)\">x</a><iframe srcdoc=\"<script>alert(7)"
           "</script>\"></iframe>]]>",
           " JaVaScRiPt:alert('8')"),
      // Fields that would join into live markup if a field could end open.
      Item("<![CDATA[x<img src=x alt=\"]]>", "<![CDATA[<noscript>]]>", "http://127.0.0.1/'x",
           "<![CDATA[\" onerror=alert(9) x=\"]]>"),
      Item("<![CDATA[<!--]]>", "<![CDATA[--><img src=x onerror=alert(10)>]]>"),
  };
  std::string all;
  for (const std::string& item : items) all += item;
  m_server.Serve("/hostile.xml", Rss(all));
  const Outcome outcome = Load(m_server.Url("/hostile.xml"), {}, items.size());
  EXPECT_EQ(outcome.failure, "");
  EXPECT_THAT(outcome.detailFailures, IsEmpty());
  ASSERT_EQ(outcome.pages.size(), items.size());
  for (const std::string& page : outcome.pages) {
    EXPECT_THAT(hostile::ActiveContent(page), IsEmpty()) << page;
  }
}

// Bounds a test sets so that a load that runs into them ends in seconds.
feeds::LoadOptions Tight(std::chrono::seconds deadline) {
  feeds::LoadOptions options;
  options.deadline = deadline;
  options.fetch.transferTimeoutSeconds = deadline.count();
  return options;
}

TEST_F(HostileFeeds, nestedParameterEntitiesAreStoppedAtTheDeadline) {
  // 645 bytes on which libxml2 2.9.14 never returns from one parse call.
  std::string subset = "<!ENTITY x \"\"><!ENTITY % p0 \"<!ENTITY x ''>\">";
  for (int level = 1; level <= 4; ++level) {
    subset += "<!ENTITY % p" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) subset += "&#37;p" + std::to_string(level - 1) + ";";
    subset += "\">";
  }
  const std::string feed = Rss(Item("never"), "<!DOCTYPE rss [" + subset + "%p4;]>\n");
  m_server.Serve("/nested.xml", feed);
  const Outcome outcome = Load(m_server.Url("/nested.xml"), Tight(std::chrono::seconds(2)));
  // A libxml2 that refuses the entities ends earlier, with its own failure.
  EXPECT_NE(outcome.failure, "");
  EXPECT_THAT(outcome.titles, IsEmpty());
  if (outcome.failure.find("not well-formed XML") == std::string::npos) {
    EXPECT_EQ(outcome.failure, "Reading the feed took longer than 2 seconds and was stopped");
    EXPECT_GE(outcome.took, std::chrono::seconds(2));
  }
  EXPECT_LT(outcome.took, std::chrono::seconds(10));
  ExpectEndsInBounds(outcome);
}

TEST_F(HostileFeeds, encodingsTheAttributeCountCannotReadAreRefused) {
  std::string tag = "<x";
  for (int i = 0; i < 20000; ++i) tag += " a" + std::to_string(i) + "=''";
  const std::string body =
      "<rss version=\"2.0\"><channel>" + Item("t", tag + "/>") + "</channel></rss>\n";
  const auto utf16 = [](std::string_view ascii, bool bigEndian) {
    std::string wide;
    for (const char c : ascii) {
      wide += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return wide;
  };
  struct Case {
    const char* name;
    std::string feed;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a UTF-16LE mark declared UTF-16BE",
       "\xFF\xFE" + utf16("<?xml version=\"1.0\" encoding=\"UTF-16BE\"?>", false) +
           utf16(body, true),
       "does not match the byte order its first bytes show"},
      {"EBCDIC", "<?xml version=\"1.0\" encoding=\"CP875\"?>" + body,
       "The feed's encoding CP875 is not supported"},
      {"EBCDIC by another name", "<?xml version=\"1.0\" encoding=\"IBM037\"?>" + body,
       "The feed's encoding IBM037 is not supported"},
  };
  for (const Case& c : cases) {
    const std::string path = "/" + std::to_string(&c - cases.data());
    m_server.Serve(path, c.feed);
    const Outcome outcome = Load(m_server.Url(path), Tight(std::chrono::seconds(5)));
    SCOPED_TRACE(c.name);
    // Some libxml2 builds have no converter for an encoding: a parse failure.
    if (outcome.failure.find("not well-formed XML") == std::string::npos)
      EXPECT_THAT(outcome.failure, HasSubstr(c.message));
    EXPECT_THAT(outcome.titles, IsEmpty());
    EXPECT_LT(outcome.took, std::chrono::seconds(5));
    ExpectEndsInBounds(outcome);
  }
}

TEST_F(HostileFeeds, namespaceFloodEndsAtTheDeadlineOrLists) {
  // Each leaf's prefix, declared on the outermost element only, is looked up
  // through all 60,000 declarations in scope.
  std::string open = "<n xmlns:q='urn:q'>", close = "</n>";
  for (int depth = 0; depth < 240; ++depth) {
    open += "<n" + std::to_string(depth);
    for (int i = 0; i < 250; ++i) {
      open += " xmlns:p" + std::to_string(i) + "='urn:" + std::to_string(depth) + "-" +
              std::to_string(i) + "'";
    }
    open += ">";
    close = "</n" + std::to_string(depth) + ">" + close;
  }
  std::string leaves;
  for (int i = 0; i < 200000; ++i) leaves += "<q:l/>";
  m_server.ServeGzip("/namespaces.xml.gz", Rss(Item("flood", open + leaves + close)));
  const Outcome outcome = Load(m_server.Url("/namespaces.xml.gz"), Tight(std::chrono::seconds(2)));
  if (outcome.failure.empty()) {
    EXPECT_THAT(outcome.titles, ElementsAre("flood"));
  } else {
    EXPECT_EQ(outcome.failure, "Reading the feed took longer than 2 seconds and was stopped");
  }
  EXPECT_LT(outcome.took, std::chrono::seconds(10));
  ExpectEndsInBounds(outcome);
}

TEST_F(HostileFeeds, referencesInAttributesAndEmptyCDataCountAsNodes) {
  struct Case {
    const char* name;
    std::string repeated;
    std::string prologue;
  };
  std::string references = "<x a='";
  for (int i = 0; i < 4000; ++i) references += "&e;";
  references += "'/>";
  const std::vector<Case> cases = {
      {"entity references in attribute values", references, "<!DOCTYPE rss [<!ENTITY e \"\">]>\n"},
      {"empty CDATA sections between characters", "<![CDATA[]]>c", ""},
  };
  for (const Case& c : cases) {
    std::string description;
    while (description.size() < 24 * MiB) description += c.repeated;
    const std::string path = "/" + std::to_string(&c - cases.data()) + ".xml.gz";
    m_server.ServeGzip(path, Rss(Item("t", description), c.prologue));
    const Outcome outcome = Load(m_server.Url(path), Tight(std::chrono::seconds(20)));
    SCOPED_TRACE(c.name);
    ExpectFailsInBounds(outcome,
                        "The feed has more than 1048576 elements, attributes, references, texts "
                        "and comments");
  }
}

TEST_F(HostileFeeds, aLoadPastItsMemoryCapIsStopped) {
  if (UnderAddressSanitizer) GTEST_SKIP() << "no address-space cap under AddressSanitizer";
  std::string items;
  while (items.size() < 40 * MiB) items += Item("t", std::string(4000, 'd'));
  m_server.Serve("/large.xml", Rss(items));
  feeds::LoadOptions options;
  options.addressSpaceBytes = 24 * MiB;
  const Outcome outcome = Load(m_server.Url("/large.xml"), options);
  EXPECT_EQ(outcome.failure, "Reading the feed needed more than 24 MiB of memory and was stopped");
  EXPECT_THAT(outcome.titles, IsEmpty());
  // The reading process, a fork of a small helper, never held much past its cap.
  EXPECT_GT(outcome.childPeak, 0u);
  EXPECT_LT(outcome.childPeak, 24 * MiB + 32 * MiB);
}

}  // namespace

// SPDX-License-Identifier: MIT
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "buildsettings.h"
#include "feeds/ruvofeed.h"
#include "feeds/urlscheme.h"
#include "tests/support/httpserver.h"

namespace {

// The whole text must fit the rule, so "http:" fails on its colon and the empty text fails for
// want of a first letter. Digits and plus signs may follow a letter but not lead, and the two
// UTF-8 bytes of an accented letter do not count as a letter.
TEST(UrlScheme, isALetterThenLettersDigitsPlusMinusOrDot) {
  const std::pair<std::string_view, bool> cases[] = {
      {"http", true},   {"HTTPS", true},      {"a", true},      {"x-y+z.1", true},
      {"", false},      {"1http", false},     {"+a", false},    {"ht tp", false},
      {"ht_tp", false}, {"h\xC3\xA9", false}, {"http:", false},
  };
  for (const auto& [text, scheme] : cases) EXPECT_EQ(feeds::IsUrlScheme(text), scheme) << text;
}

using feeds::FeedError;
using feeds::FetchOptions;
using testing::HasSubstr;
using testsupport::HttpResponse;
using testsupport::HttpServer;

// Two items, the first with an accented letter as its two UTF-8 bytes. Tests below rely on the
// count of 2 and on the text being longer than 100 bytes.
const std::string Feed =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
    "<item><title>Fetched \xC3\xA9</title><link>l</link><description>d</description></item>"
    "<item><title>Second</title><link>l</link><description>d</description></item>"
    "</channel></rss>\n";

// Runs a load and a listing as a reader would, collecting the titles in the order the callback
// receives them. A FeedError is not caught here, so it fails the calling test.
std::vector<std::string> Titles(const std::string& source, const FetchOptions& options = {}) {
  const auto document = feeds::LoadRuvoDocument(source, options);
  feeds::RuvoItemTable table;
  std::vector<std::string> titles;
  // The callback gets a view, so emplace_back makes a string of it that outlives the table and the
  // document.
  feeds::ListHeadlines(document, table,
                       [&](std::string_view title) { titles.emplace_back(title); });
  return titles;
}

// The failure text of a load, or "loaded".
std::string LoadFailure(const std::string& source, const FetchOptions& options = {}) {
  // Only a FeedError becomes text. An exception of another type escapes and fails the test instead
  // of passing for a load failure.
  try {
    feeds::LoadRuvoDocument(source, options);
  } catch (const FeedError& e) {
    return e.what();
  }
  return "loaded";
}

// Limits of a second or two, so that a test which runs into one ends quickly. A test of one limit
// raises the others it must not hit first.
FetchOptions Short() {
  FetchOptions options;
  options.connectTimeoutSeconds = 2;
  options.transferTimeoutSeconds = 1;
  options.lowSpeedSeconds = 1;
  // 1 << 20 is 1048576 bytes, which the failure text writes as "1 MiB".
  options.maxBytes = std::size_t{1} << 20;
  return options;
}

// Over 2 MiB of well-formed items, so that only the size cap can stop them.
constexpr int BigFeedItems = 70000;
// Each item line is 32 bytes, so 70000 of them make 2240000 bytes, and the 30 bytes of wrapper
// bring the whole to 2240030, against 2097152 for 2 MiB.
std::string BigFeed() {
  std::string items;
  for (int i = 0; i < BigFeedItems; ++i) items += "<item><title>big</title></item>\n";
  return "<rss><channel>" + items + "</channel></rss>";
}

// Owns a folder for the length of a test and removes it with its files. The process id keeps test
// processes that run side by side apart, but two of these alive in one process would share a
// folder, and the first destroyed would empty it for the other.
class TempFolder {
 public:
  TempFolder()
      : m_path(std::filesystem::temp_directory_path() /
               ("fetch-test-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(m_path);
  }
  ~TempFolder() { std::filesystem::remove_all(m_path); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = (m_path / name).string();
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the path is returned. Binary mode keeps the line ends as they are.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  std::filesystem::path m_path;
};

TEST(Fetch, loadsOverHttpAsTheReaderNamesItself) {
  HttpServer server;
  server.Serve("/feed.xml", Feed);
  // The route is served as /feed.xml, but the query has to reach the server in the request target,
  // which is checked below.
  EXPECT_THAT(Titles(server.Url("/feed.xml?x=1")),
              testing::ElementsAre("Fetched \xC3\xA9", "Second"));
  const auto requests = server.Requests();
  // An ASSERT, because requests[0] below must not be read from an empty list.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/feed.xml?x=1");
  EXPECT_EQ(requests[0].Header("User-Agent"),
            std::string("Rezi Duveruv/") + common::ProgramVersion);
  // The two encodings are looked for one by one, so their order and further encodings in the
  // header do not matter.
  EXPECT_THAT(requests[0].Header("Accept-Encoding"), HasSubstr("gzip"));
  EXPECT_THAT(requests[0].Header("Accept-Encoding"), HasSubstr("deflate"));
}

TEST(Fetch, decodesGzip) {
  HttpServer server;
  server.ServeGzip("/feed.xml.gz", Feed);
  EXPECT_EQ(Titles(server.Url("/feed.xml.gz")).size(), 2u);
}

TEST(Fetch, statusFromFourHundredOnIsAFailure) {
  HttpServer server;
  // The bodies differ on purpose: broken markup, a good feed and nothing. The status has to decide
  // before the body is parsed, or /gone would report bad XML and /broken would load.
  server.Serve("/gone", HttpResponse{404, {}, "<html><body>not XML</body>"});
  server.Serve("/broken", HttpResponse{500, {}, Feed});
  server.Serve("/empty404", HttpResponse{404, {}, ""});
  EXPECT_EQ(LoadFailure(server.Url("/gone")), "Cannot fetch " + server.Url("/gone") + ": HTTP 404");
  EXPECT_EQ(LoadFailure(server.Url("/broken")),
            "Cannot fetch " + server.Url("/broken") + ": HTTP 500");
  EXPECT_EQ(LoadFailure(server.Url("/empty404")),
            "Cannot fetch " + server.Url("/empty404") + ": HTTP 404");
  EXPECT_EQ(LoadFailure(server.Url("/no-route")),
            "Cannot fetch " + server.Url("/no-route") + ": HTTP 404");
}

TEST(Fetch, notWellFormedBodyNamesTheUrl) {
  HttpServer server;
  server.Serve("/page", "<rss><channel><p>not closed</channel></rss>");
  // Only the middle of the message is compared. What follows "(libxml2: " is the library's own
  // wording, which can differ between its versions.
  EXPECT_THAT(LoadFailure(server.Url("/page")),
              HasSubstr(" at line 1 does not close the element <p> opened at line 1. Source: " +
                        server.Url("/page") + ". Only the feed's publisher can correct that. " +
                        "(libxml2: "));
}

TEST(Fetch, followsUpToTenRedirects) {
  HttpServer server;
  server.Serve("/feed.xml", Feed);
  // Each hop leads to the one below it and /hop1 to the feed, so /hop10 takes exactly 10 redirects
  // and /hop11 takes 11. Odd hops answer 302 and even ones 301, so both kinds are followed in one
  // chain.
  for (int hop = 1; hop <= 11; ++hop) {
    const std::string next = hop == 1 ? "/feed.xml" : "/hop" + std::to_string(hop - 1);
    server.Redirect("/hop" + std::to_string(hop), next, hop % 2 ? 302 : 301);
  }
  EXPECT_EQ(Titles(server.Url("/hop10")).size(), 2u);
  EXPECT_THAT(LoadFailure(server.Url("/hop11")), HasSubstr("redirects"));
  // A path that redirects to itself has no end of its own, so the limit on redirects has to stop
  // it.
  server.Redirect("/loop", "/loop");
  EXPECT_THAT(LoadFailure(server.Url("/loop")), HasSubstr("Cannot fetch " + server.Url("/loop")));
}

TEST(Fetch, neverRedirectsToALocalFile) {
  TempFolder folder;
  // The target exists and holds a good feed, so the failure can come only from refusing the
  // redirect, not from a missing or broken file.
  const std::string path = folder.Write("local.xml", Feed);
  HttpServer server;
  server.Redirect("/to-file", "file://" + path);
  const std::string failure = LoadFailure(server.Url("/to-file"));
  EXPECT_THAT(failure, HasSubstr("Cannot fetch " + server.Url("/to-file")));
  EXPECT_THAT(failure, HasSubstr("redirected to file://" + path));
}

TEST(Fetch, givesUpOnAStalledOrDrippingServer) {
  HttpServer server;
  server.Stall("/stall");
  server.Drip("/drip", Feed);
  FetchOptions timeout = Short();
  // The low speed limit goes up to 30 seconds while the transfer limit stays at 1, so the transfer
  // limit ends this load and the message must say "timed out".
  timeout.lowSpeedSeconds = 30;
  EXPECT_THAT(LoadFailure(server.Url("/stall"), timeout), HasSubstr("timed out"));
  FetchOptions slow = Short();
  // The reverse case: with 30 seconds for the transfer, the low speed limit of 1 second comes
  // first and gives "too slow".
  slow.transferTimeoutSeconds = 30;
  EXPECT_THAT(LoadFailure(server.Url("/drip"), slow), HasSubstr("too slow"));
}

TEST(Fetch, stopsAtTheSizeCapAfterDecompression) {
  HttpServer server;
  const std::string big = BigFeed();
  server.Serve("/announced", big);
  // Gzip shrinks one line repeated 70000 times far below 1 MiB, so this case fails as expected
  // only if the cap counts the bytes after decompression.
  server.ServeGzip("/bomb", big);
  server.Flood("/endless", "<rss><channel>", "<item><title>more</title></item>\n");
  // The bound is the size: a slow machine (a sanitizer build, a busy one)
  // takes its time to inflate and read the bomb.
  FetchOptions options = Short();
  options.transferTimeoutSeconds = 120;
  options.lowSpeedSeconds = 60;
  for (const char* path : {"/announced", "/bomb", "/endless"}) {
    EXPECT_EQ(LoadFailure(server.Url(path), options),
              "Cannot fetch " + server.Url(path) + ": larger than 1 MiB")
        << path;
  }
  FetchOptions roomy = options;
  // The cap equals the feed's size, 2240030 bytes: a body of exactly maxBytes still loads, and
  // only more than that is refused.
  roomy.maxBytes = big.size();
  EXPECT_EQ(LoadFailure(server.Url("/bomb"), roomy), "loaded");
}

TEST(Fetch, readsLocalPathsAndFileUrls) {
  TempFolder folder;
  // The space shows that a plain path is used as it stands, without URL escapes.
  const std::string path = folder.Write("feed with space.xml", Feed);
  EXPECT_EQ(Titles(path).size(), 2u);
  const std::string url = "file://" + folder.Write("feed.xml", Feed);
  EXPECT_EQ(Titles(url).size(), 2u);
  EXPECT_EQ(LoadFailure(path + ".missing"),
            "There is no file " + path +
                ".missing, and it is no web address: a web address begins with http:// or "
                "https://. Check the address. (system: No such file or directory)");
  FetchOptions small;
  // A cap that is no whole number of MiB is reported in bytes. The cap holds for local files as
  // well as for fetched ones.
  small.maxBytes = 100;
  EXPECT_EQ(LoadFailure(path, small), "Cannot fetch " + path + ": larger than 100 bytes");
}

TEST(Fetch, refusesOtherSourcesClearly) {
  EXPECT_EQ(LoadFailure(""),
            "No feed address was given. Type the address of a feed, beginning with http:// or "
            "https://, or the path of a feed file, then click Vorch.");
  // The scheme alone gets this refused; the message speaks of no attempt to connect.
  EXPECT_EQ(LoadFailure("ftp://127.0.0.1/feed.xml"),
            "Cannot fetch ftp://127.0.0.1/feed.xml: only http, https and file addresses can be "
            "fetched");
  // A letter and a colon begin a scheme here, as anywhere in a URL.
  EXPECT_EQ(LoadFailure("c:\\feeds\\news.xml"),
            "Cannot fetch c:\\feeds\\news.xml: only http, https and file addresses can be "
            "fetched");
  std::string closedUrl;
  {
    HttpServer server;
    // The URL is taken while the server lives. The block's end destroys the server, so the load
    // finds nobody listening on its port. The reason that follows the address is left open in the
    // check.
    closedUrl = server.Url("/feed.xml");
  }
  EXPECT_THAT(LoadFailure(closedUrl), HasSubstr("Cannot fetch " + closedUrl + ": "));
}

TEST(HttpServer, handlerAnswersFromTheRequest) {
  HttpServer server;
  server.Handle("/echo", [](const testsupport::HttpRequest& request) {
    return HttpResponse{200,
                        {{"Content-Type", "application/rss+xml"}},
                        "<rss><channel><item><title>" + request.target.substr(6) +
                            "</title></item></channel></rss>"};
  });
  // The return type is written out because a lambda that only throws would be deduced to return
  // void, which cannot stand for an HttpResponse. The exception must reach the client as a 500.
  server.Handle("/throws", [](const testsupport::HttpRequest&) -> HttpResponse {
    throw std::runtime_error("handler failed");
  });
  EXPECT_THAT(Titles(server.Url("/echo?asked")), testing::ElementsAre("asked"));
  EXPECT_EQ(LoadFailure(server.Url("/throws")),
            "Cannot fetch " + server.Url("/throws") + ": HTTP 500");
}

// A raw client that sends a request and then stops reading.
int ConnectAndAsk(int port, const std::string& path) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The empty line at the end closes the request's headers; without it the server would go on
  // waiting for more.
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  EXPECT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  char first[16];
  // Waiting for the first bytes proves that the server is in the middle of its answer when the
  // test goes on.
  EXPECT_GT(::recv(fd, first, sizeof first, 0), 0);
  // The socket stays open and belongs to the caller, who has to close it.
  return fd;
}

// The inner block's end destroys the server while three clients are still connected. No time is
// measured, so a server that waits for its clients shows as a test that hangs.
TEST(HttpServer, stopsPromptlyWhileClientsAreStalledOrNotReading) {
  std::vector<int> clients;
  {
    HttpServer server;
    server.Stall("/stall");
    server.Flood("/flood", "head", "more");
    server.Drip("/drip", "slow body");
    for (const char* path : {"/stall", "/flood", "/drip"}) {
      clients.push_back(ConnectAndAsk(server.Port(), path));
    }
    // Let the flood fill the socket buffers until its send() blocks.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Closed only after the server is gone, so that a client hanging up cannot be what let it stop.
  for (const int fd : clients) ::close(fd);
}

}  // namespace

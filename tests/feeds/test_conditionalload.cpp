// SPDX-License-Identifier: MIT
#include "feeds/conditionalload.h"

#include <string>

#include <gtest/gtest.h>

#include "common/isolatedjob.h"
#include "feeds/ruvofeed.h"
#include "tests/support/httpserver.h"

namespace {

// A feed in Latin-1 that names no encoding, with a relative link.
const std::string Latin1Feed =
    "<rss version='2.0'><channel><title>T</title><item><title>Caf\xe9</title>"
    "<link>story/1</link><description>D</description></item></channel></rss>";

TEST(FetchedCopy, isReadInAChildAgainstItsAddressAndCharset) {
  feeds::FetchedCopy copy;
  copy.address = "http://example.org/news/feed.xml";
  copy.charset = "iso-8859-1";
  copy.bytes = Latin1Feed;
  const std::size_t jobsBefore = common::JobsStarted();
  const auto document = feeds::ReadFetchedCopy("http://typed.example/feed", copy);
  EXPECT_EQ(common::JobsStarted(), jobsBefore + 1);
  ASSERT_EQ(document->listed.size(), 1u);
  EXPECT_EQ(document->listed[0].title.text, "Caf\xc3\xa9");
  EXPECT_EQ(document->listed[0].link.text, "http://example.org/news/story/1");
}

TEST(FetchedCopy, keepsTheFeedsBoundsAndMessages) {
  feeds::FetchedCopy copy;
  copy.bytes = Latin1Feed;
  feeds::LoadOptions options;
  options.fetch.maxBytes = 64;
  try {
    feeds::ReadFetchedCopy("http://a/feed", copy, options);
    FAIL() << "a copy past the bound was read";
  } catch (const feeds::FeedError& e) {
    EXPECT_NE(std::string(e.what()).find("larger than 64 bytes"), std::string::npos) << e.what();
  }
  // A copy cut short says so as a fetched feed would.
  copy.bytes = "<rss><channel><item>";
  EXPECT_THROW(feeds::ReadFetchedCopy("http://a/feed", copy), feeds::FeedError);
}

TEST(ConditionalLoad, bringsBackTheResponseAndAnswersA304WithNothingListed) {
  testsupport::HttpServer server;
  server.Handle("/feed", [](const testsupport::HttpRequest& request) {
    testsupport::HttpResponse response{
        200,
        {{"ETag", "W/\"7\""},
         {"Last-Modified", "Mon, 04 Jan 2027 10:00:00 GMT"},
         {"Content-Type", "application/rss+xml; charset=iso-8859-1"}},
        Latin1Feed};
    if (request.Header("If-None-Match") == "W/\"7\"") response = {304, {{"ETag", "W/\"7\""}}, {}};
    return response;
  });
  const feeds::ConditionalOutcome fetched =
      feeds::LoadRuvoDocumentIfChanged(server.Url("/feed"), {}, true);
  ASSERT_TRUE(fetched.document && fetched.copy);
  EXPECT_EQ(fetched.document->listed[0].title.text, "Caf\xc3\xa9");
  EXPECT_EQ(fetched.copy->bytes, Latin1Feed);
  EXPECT_EQ(fetched.copy->etag, "W/\"7\"");
  EXPECT_EQ(fetched.copy->lastModified, "Mon, 04 Jan 2027 10:00:00 GMT");
  EXPECT_EQ(fetched.copy->charset, "iso-8859-1");
  EXPECT_EQ(fetched.copy->address, server.Url("/feed"));

  feeds::LoadOptions asked;
  asked.fetch.ifNoneMatch = fetched.copy->etag;
  asked.fetch.ifModifiedSince = fetched.copy->lastModified;
  const feeds::ConditionalOutcome again =
      feeds::LoadRuvoDocumentIfChanged(server.Url("/feed"), asked, true);
  EXPECT_TRUE(again.notModified);
  EXPECT_FALSE(again.document);
  EXPECT_EQ(server.Requests().back().Header("If-Modified-Since"), "Mon, 04 Jan 2027 10:00:00 GMT");
  // A validator that would break the request line is not sent.
  asked.fetch.ifNoneMatch = "\"x\"\r\nX-Injected: 1";
  EXPECT_FALSE(feeds::LoadRuvoDocumentIfChanged(server.Url("/feed"), asked, false).notModified);
  EXPECT_EQ(server.Requests().back().Header("If-None-Match"), "");
  EXPECT_EQ(server.Requests().back().Header("X-Injected"), "");
}

TEST(ConditionalLoad, tellsWhereTheServerCouldNotBeReached) {
  struct Case {
    const char* name;
    int status;
    bool unreachable;
  };
  testsupport::HttpServer server;
  for (const Case& c : {Case{"a server error", 503, true}, Case{"gone", 404, false},
                        Case{"forbidden", 403, false}, Case{"a gateway timeout", 504, true}}) {
    SCOPED_TRACE(c.name);
    server.Serve("/feed", testsupport::HttpResponse{c.status, {}, "no"});
    try {
      feeds::LoadRuvoDocumentIfChanged(server.Url("/feed"), {}, true);
      FAIL() << "no failure";
    } catch (const feeds::UnreachableError& e) {
      EXPECT_TRUE(c.unreachable) << e.what();
    } catch (const feeds::FeedError& e) {
      EXPECT_FALSE(c.unreachable) << e.what();
      EXPECT_NE(std::string(e.what()).find("HTTP " + std::to_string(c.status)), std::string::npos);
    }
  }
  const std::string closed = [] {
    testsupport::HttpServer gone;
    return gone.Url("/feed");
  }();
  EXPECT_THROW(feeds::LoadRuvoDocumentIfChanged(closed, {}, true), feeds::UnreachableError);
}

}  // namespace

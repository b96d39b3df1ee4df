// SPDX-License-Identifier: MIT
#include "store/readingsession.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feeds/ruvofeed.h"
#include "tests/support/httpserver.h"
#include "tests/support/testfolder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::HttpRequest;
using testsupport::HttpResponse;

// Tests that check times give the session this instant, or a copy they advance, in place of the
// real clock, so fetchedAt can be compared exactly.
constexpr store::Seconds Start = 1'800'000'000;
// The inner quotes belong to an HTTP entity tag's value, so they travel in the headers and are
// stored with it.
constexpr const char* Etag = "\"rev-1\"";
constexpr const char* Modified = "Mon, 04 Jan 2027 10:00:00 GMT";

// Items are numbered from 1, so Feed(3) is Feed(2) with one more item at its end: the first two
// keep their links, and only index 2 can be new.
std::string Feed(int items) {
  std::string xml = "<rss version='2.0'><channel><title>T</title>";
  for (int i = 1; i <= items; ++i) {
    const std::string n = std::to_string(i);
    xml += "<item><title>Headline " + n + "</title><link>http://x/" + n + "</link></item>";
  }
  return xml + "</channel></rss>";
}

// Keeps the listed order, so comparing two results also compares the order of the items.
std::vector<std::string> Titles(const store::Listing& listing) {
  std::vector<std::string> titles;
  for (const auto& item : listing.document->listed) titles.emplace_back(item.title.text);
  return titles;
}

// A server of one feed that answers 304 to a request naming its validators.
class ConditionalFeed {
 public:
  // The handler holds this, so the object must not be copied or moved once built. It reads etag
  // and items at each request, so a test changes the feed by assigning them between two loads.
  ConditionalFeed() {
    server.Handle("/feed", [this](const HttpRequest& request) {
      HttpResponse response;
      response.headers = {{"ETag", etag}, {"Last-Modified", Modified}};
      // Only the entity tag decides. A request without the header yields an empty string here,
      // which differs from the tag, so a first load gets the full body.
      if (request.Header("If-None-Match") == etag) {
        response.status = 304;
      } else {
        response.body = Feed(items);
      }
      return response;
    });
  }
  std::string Url() const { return server.Url("/feed"); }
  // Set before the server answers again; its threads only read them.
  std::string etag = Etag;
  int items = 2;
  // Members are destroyed in reverse order: declared last, the server goes before the etag and
  // items its handler reads.
  testsupport::HttpServer server;
};

TEST(ReadingSession, asksConditionallyAndListsTheStoredCopyOnA304) {
  const fs::path folder = testsupport::FreshTestFolder("session");
  store::Seconds now = Start;
  // The clock is captured by reference, so adding to now moves the session's time.
  store::ReadingSession session(folder, [&now] { return now; });
  ConditionalFeed feed;

  const store::LoadResult first = session.Load(feed.Url());
  ASSERT_TRUE(first.listing);
  EXPECT_EQ(first.listing->NewCount(), 2u);
  EXPECT_FALSE(first.listing->notModified);
  // Keys and states run parallel to the listed items: the mark set through keys[1] is looked for
  // below in states[1].
  EXPECT_TRUE(session.SetOpened(feed.Url(), {first.listing->keys[1]}, true));

  now += 60;
  const store::LoadResult second = session.Load(feed.Url());
  ASSERT_TRUE(second.listing);
  EXPECT_TRUE(second.listing->notModified);
  EXPECT_EQ(Titles(*second.listing), Titles(*first.listing));
  // A 304 has no body, so the titles come from the stored copy, and the first load has already
  // seen both items.
  EXPECT_EQ(second.listing->NewCount(), 0u);
  EXPECT_TRUE(second.listing->states[1].opened);
  const std::vector<HttpRequest> requests = feed.server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Header("If-None-Match"), "");
  EXPECT_EQ(requests[0].Header("If-Modified-Since"), "");
  EXPECT_EQ(requests[1].Header("If-None-Match"), Etag);
  EXPECT_EQ(requests[1].Header("If-Modified-Since"), Modified);

  // A changed feed: one more item, the opened one still opened.
  feed.etag = "\"rev-2\"";
  // The stored tag "rev-1" no longer matches "rev-2", so the server sends a full body, now with
  // three items.
  feed.items = 3;
  const store::LoadResult third = session.Load(feed.Url());
  ASSERT_TRUE(third.listing);
  EXPECT_FALSE(third.listing->notModified);
  EXPECT_EQ(third.listing->NewCount(), 1u);
  EXPECT_TRUE(third.listing->states[2].isNew);
  EXPECT_TRUE(!third.listing->states[0].opened && third.listing->states[1].opened);
  EXPECT_FALSE(session.TakeProblem());
}

TEST(ReadingSession, itsEndFinishesTheWriteALoadLeft) {
  const fs::path folder = testsupport::FreshTestFolder("session");
  ConditionalFeed feed;
  feed.items = 500;
  std::vector<std::string> keys;
  {
    // The session must end inside this block: its destructor has to finish the write before the
    // store is opened again below.
    store::ReadingSession session(folder, [] { return Start; });
    const store::LoadResult loaded = session.Load(feed.Url());
    ASSERT_TRUE(loaded.listing);
    keys = loaded.listing->keys;
  }
  // Opened directly and not through a second session, so the checks read what reached the file.
  auto opened = store::ReadingStore::Open(folder, Start);
  const auto record = opened->Feed(feed.Url());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->etag, Etag);
  EXPECT_EQ(record->copy, Feed(500));
  const std::vector<store::ItemState> states = opened->ItemStates(feed.Url(), keys);
  ASSERT_EQ(states.size(), 500u);
  EXPECT_TRUE(std::none_of(states.begin(), states.end(),
                           [](const store::ItemState& state) { return state.isNew; }));
}

TEST(ReadingSession, offersTheStoredCopyWhenTheServerCannotBeReached) {
  // Breaks the feed's server after the first fetch.
  using BreakServer = void (*)(std::unique_ptr<testsupport::HttpServer>&);
  // Stopping resets the caller's own pointer, hence the reference to it; the other case keeps the
  // server running and answers 503.
  const BreakServer stop = [](auto& server) { server.reset(); };
  const BreakServer busy = [](auto& server) { server->Serve("/feed", HttpResponse{503, {}, ""}); };
  struct Case {
    const char* name;
    BreakServer breakServer;
  };
  const Case cases[] = {{"the server stopped", stop}, {"a server error", busy}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = testsupport::FreshTestFolder("session");
    store::Seconds now = Start;
    store::ReadingSession session(folder, [&now] { return now; });
    auto server = std::make_unique<testsupport::HttpServer>();
    // Taken now, because the first case leaves no server to ask later.
    const std::string url = server->Url("/feed");
    server->Serve("/feed", Feed(2));
    ASSERT_TRUE(session.Load(url).listing);

    c.breakServer(server);
    now += 3600;
    const store::LoadResult failed = session.Load(url);
    // A failure lists nothing by itself: it only offers the copy, which LoadStoredCopy then lists.
    EXPECT_FALSE(failed.listing);
    ASSERT_TRUE(failed.offer);
    // The time of the fetch that succeeded, not Start + 3600, when the failed one was tried.
    EXPECT_EQ(failed.offer->fetchedAt, Start);
    EXPECT_NE(failed.offer->failure.find("Cannot fetch " + url), std::string::npos)
        << failed.offer->failure;

    const store::Listing copy = session.LoadStoredCopy(url);
    EXPECT_EQ(Titles(copy), (std::vector<std::string>{"Headline 1", "Headline 2"}));
    EXPECT_EQ(copy.NewCount(), 0u);
  }
}

// A 404 is an answer about the feed, so it throws although a copy is stored. A 503 would lead to
// an offer, but /other was never loaded and has no copy to offer.
TEST(ReadingSession, aRefusalOrAnUnstoredFeedStaysAFailure) {
  const fs::path folder = testsupport::FreshTestFolder("session");
  store::ReadingSession session(folder);
  testsupport::HttpServer server;
  server.Serve("/feed", Feed(1));
  ASSERT_TRUE(session.Load(server.Url("/feed")).listing);
  server.Serve("/feed", HttpResponse{404, {}, "gone"});
  EXPECT_THROW(session.Load(server.Url("/feed")), feeds::FeedError);
  server.Serve("/other", HttpResponse{503, {}, "busy"});
  EXPECT_THROW(session.Load(server.Url("/other")), feeds::UnreachableError);
}

TEST(ReadingSession, readsWithoutAStoreThatCannotBeUsedAndSaysSoOnce) {
  const fs::path folder = testsupport::FreshTestFolder("session");
  // A folder in place of the database file: no store can be opened there.
  fs::create_directories(folder / store::ReadingStore::FileName);
  store::ReadingSession session(folder);
  testsupport::HttpServer server;
  server.Serve("/feed", Feed(2));
  const store::LoadResult result = session.Load(server.Url("/feed"));
  ASSERT_TRUE(result.listing);
  EXPECT_EQ(result.listing->document->listed.size(), 2u);
  EXPECT_FALSE(result.listing->remembered);
  const std::optional<std::string> problem = session.TakeProblem();
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("cannot be used"), std::string::npos) << *problem;
  EXPECT_NE(problem->find("read without it"), std::string::npos) << *problem;
  // Taking the problem clears it, so a reader is told once and not at each load.
  EXPECT_FALSE(session.TakeProblem());
  EXPECT_FALSE(session.SetOpened(server.Url("/feed"), result.listing->keys, true));
  ASSERT_TRUE(session.Load(server.Url("/feed")).listing);
  // With no store there are no validators to send, so the second load is unconditional as well.
  EXPECT_EQ(server.Requests().back().Header("If-None-Match"), "");
}

}  // namespace

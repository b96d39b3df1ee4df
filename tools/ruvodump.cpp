// SPDX-License-Identifier: MIT
// ruvo-dump: runs the reader's fetching, listing and page code without a window.
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "buildsettings.h"
#include "common/isolatedjob.h"
#include "common/programfolder.h"
#include "common/text.h"
#include "common/textfile.h"
#include "feeds/feedjobs.h"
#include "feeds/ruvofeed.h"
#include "pages/pagejobs.h"
#include "pages/pages.h"
#include "pages/sanitizer.h"
#include "store/readingsession.h"
#include "store/readingstore.h"

namespace {

// Appends text as a JSON string: UTF-8 as it stands, quotes, backslashes
// and control characters escaped, each sequence of bytes that is not UTF-8
// as U+FFFD.
void AppendJsonString(std::string& out, std::string_view text) {
  // Each byte's kind: 0 written as it is, 1 escaped, 2 the lead of a longer sequence.
  static constexpr std::array<unsigned char, 256> Kinds = [] {
    std::array<unsigned char, 256> kinds{};
    for (std::size_t byte = 0; byte < 0x20; ++byte) kinds[byte] = 1;
    kinds['"'] = kinds['\\'] = 1;
    for (std::size_t byte = 0x80; byte < 0x100; ++byte) kinds[byte] = 2;
    return kinds;
  }();
  static constexpr char Hex[] = "0123456789abcdef";
  const std::size_t start = out.size();
  out += '"';
  const char* const end = text.data() + text.size();
  const char* run = text.data();
  for (const char* at = text.data(); at < end;) {
    const auto byte = static_cast<unsigned char>(*at);
    const unsigned char kind = Kinds[byte];
    if (kind == 0) {
      ++at;
      continue;
    }
    if (kind == 2) {
      const std::size_t length =
          common::Utf8SequenceLength(std::string_view(at, static_cast<std::size_t>(end - at)));
      if (length == 0) {
        // Rare: the library's replacement of bad bytes, over the whole text.
        out.resize(start);
        out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
      }
      at += length;
      continue;
    }
    out.append(run, at);
    run = ++at;
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += Hex[byte >> 4];
        out += Hex[byte & 15];
    }
  }
  out.append(run, end);
  out += '"';
}

// Appends "name": value, the value a JSON string or null for none.
void AppendJsonField(std::string& out, std::string_view name,
                     const std::optional<std::string_view>& value) {
  AppendJsonString(out, name);
  out += ": ";
  if (value) {
    AppendJsonString(out, *value);
  } else {
    out += "null";
  }
}

// Appends {"name": value, ...} with the fields in order.
void AppendJsonObject(
    std::string& out,
    std::initializer_list<std::pair<std::string_view, std::optional<std::string_view>>> fields) {
  out += "{";
  for (const auto& [name, value] : fields) {
    if (out.back() != '{') out += ", ";
    AppendJsonField(out, name, value);
  }
  out += "}";
}

constexpr const char* Usage =
    "usage: ruvo-dump URL                      the headlines as JSON\n"
    "       ruvo-dump --count URL              the number of headlines\n"
    "       ruvo-dump --page N --out DIR URL   writes DIR/ruvo.htm for item N (from 0)\n"
    "       ruvo-dump --welcome --out DIR      writes DIR/welcome.htm\n"
    "       ruvo-dump --link-text URL          the text that names the website URL\n"
    "       ruvo-dump --sanitize title|date|description|link\n"
    "                                          prints what the page inserts for stdin\n"
    "       ruvo-dump --store DIR ...          as above, through the reading store in\n"
    "                                          DIR (the JSON adds \"new\", \"notModified\")\n";

// Not derived from std::exception, so main can tell a wrong command line (usage text, exit code 2)
// from a failed run (exit code 1).
struct UsageError {
  std::string text;
};

struct Listing {
  std::optional<feeds::RuvoItemTable> table;
  std::size_t listed = 0;
  std::optional<std::string> failure;
  bool loaded = false;
  // Through the store: how many are new, and whether the server answered 304.
  std::optional<std::size_t> fresh;
  bool notModified = false;
};

// The reading store of --store; without it nothing is remembered.
std::optional<store::ReadingSession> Remembering;

// The listing of a load, through the store where one is given.
std::shared_ptr<const feeds::RuvoDocument> LoadDocument(const std::string& source,
                                                        Listing& listing) {
  if (!Remembering) return feeds::LoadRuvoDocument(source);
  store::LoadResult result = Remembering->Load(source);
  if (const auto problem = Remembering->TakeProblem())
    std::fprintf(stderr, "ruvo-dump: %s\n", problem->c_str());
  if (result.offer)
    throw feeds::FeedError(result.offer->failure + " (a copy fetched on " +
                           store::FetchedAtText(result.offer->fetchedAt) + " is stored)");
  if (result.listing->remembered) listing.fresh = result.listing->NewCount();
  listing.notModified = result.listing->notModified;
  return result.listing->document;
}

// The work of a load: fetch and parse, then list every title. A failure ends
// the listing where it happened, as it ends a load.
Listing LoadAndList(const std::string& source, std::vector<std::string>* titles) {
  Listing listing;
  try {
    const auto document = LoadDocument(source, listing);
    listing.loaded = true;
    listing.table.emplace();
    feeds::ListHeadlines(document, *listing.table, [&](std::string_view title) {
      ++listing.listed;
      if (titles != nullptr) titles->emplace_back(title);
    });
  } catch (const std::exception& e) {
    listing.failure = e.what();
  }
  return listing;
}

// One headline: its title as listed, its own link (resolved) and
// description with null for what it lacks, its date as the page shows it,
// and its enclosures. The page falls back on other texts where it has no
// link or description (ruvo-dump --page shows it).
void AppendItem(std::string& out, const feeds::RuvoItemTable& table, std::size_t position) {
  const feeds::FeedItem& item = *table.Item(position);
  AppendJsonObject(out, {{"title", feeds::TextViewOf(item.title)},
                         {"link", feeds::TextViewOf(item.link)},
                         {"description", feeds::TextViewOf(item.description)},
                         {"date", feeds::TextViewOf(item.date).value_or(feeds::NoDateText)}});
  if (item.enclosures.empty()) return;
  out.pop_back();
  out += ", \"enclosures\": [";
  for (std::size_t at = 0; at < item.enclosures.size(); ++at) {
    const feeds::Enclosure& enclosure = item.enclosures[at];
    if (at > 0) out += ", ";
    AppendJsonObject(
        out, {{"url", enclosure.url}, {"type", enclosure.type}, {"length", enclosure.length}});
  }
  out += "]}";
}

// The whole document is built in one buffer and written at once.
int Dump(const std::string& source) {
  Listing listing = LoadAndList(source, nullptr);
  std::string out = "{\"wellformed\": ";
  out += listing.loaded ? "true" : "false";
  out += ",\n \"items\": [";
  if (listing.table) {
    std::size_t bytes = 0;
    for (std::size_t position = 0; position < listing.listed; ++position) {
      const feeds::FeedItem& item = *listing.table->Item(position);
      bytes += item.title.text.size() + item.link.text.size() + item.description.text.size() +
               item.date.text.size() + 64;
    }
    out.reserve(bytes + bytes / 16 + 256);
  }
  for (std::size_t position = 0; position < listing.listed; ++position) {
    const std::size_t before = out.size();
    out += position > 0 ? ",\n  " : "\n  ";
    try {
      AppendItem(out, *listing.table, position);
    } catch (const std::exception& e) {
      out.resize(before);
      if (!listing.failure) listing.failure = e.what();
      break;
    }
  }
  if (out.back() != '[') out += "\n ";
  out += "],\n ";
  if (listing.fresh) {
    out += "\"new\": " + std::to_string(*listing.fresh) + ", \"notModified\": ";
    out += listing.notModified ? "true,\n " : "false,\n ";
  }
  AppendJsonField(out, "failure", listing.failure);
  out += "}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

int Count(const std::string& source) {
  std::vector<std::string> titles;
  const Listing listing = LoadAndList(source, &titles);
  // Prints the count even after a failure: if listing breaks off after 3 titles, 3 goes to stdout,
  // the reason to stderr, and the exit code is 1.
  std::printf("%zu\n", titles.size());
  if (listing.failure) {
    std::fprintf(stderr, "ruvo-dump: %s\n", listing.failure->c_str());
    return 1;
  }
  return 0;
}

int Page(std::string_view positionText, const std::string& folder, const std::string& source) {
  int position = -1;
  const auto [end, error] =
      std::from_chars(positionText.data(), positionText.data() + positionText.size(), position);
  if (error != std::errc() || end != positionText.data() + positionText.size() || position < 0 ||
      position > feeds::MaxHeadlines) {
    throw UsageError{"--page takes a headline position from 0 to " +
                     std::to_string(feeds::MaxHeadlines)};
  }
  const Listing listing = LoadAndList(source, nullptr);
  if (listing.failure && position >= static_cast<int>(listing.listed)) {
    throw feeds::FeedError(*listing.failure);
  }
  const feeds::HeadlineDetails details =
      feeds::GetHeadlineDetails(listing.table, static_cast<std::int16_t>(position));
  common::WriteTextFile(common::ProgramFilePath(folder, pages::HeadlinePageName),
                        pages::HeadlinePageText(details));
  return 0;
}

int Welcome(const std::string& folder) {
  common::WriteTextFile(common::ProgramFilePath(folder, pages::WelcomePageName),
                        pages::WelcomePageText(common::DeveloperWebsiteUrl));
  return 0;
}

int LinkText(std::string_view url) {
  const std::string text = pages::WebsiteLinkText(url) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

int Sanitize(std::string_view field) {
  const std::string input{std::istreambuf_iterator<char>(std::cin),
                          std::istreambuf_iterator<char>()};
  std::string output;
  if (field == "link") {
    output = pages::SanitizeLink(input);
  } else if (field == "title" || field == "date" || field == "description") {
    output = pages::SanitizeMarkup(input);
  } else {
    throw UsageError{"--sanitize takes title, date, description or link"};
  }
  std::fwrite(output.data(), 1, output.size(), stdout);
  return 0;
}

int Run(std::vector<std::string> args) {
  if (args.size() >= 3 && args[0] == "--store") {
    Remembering.emplace(args[1]);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() == 1 && !args[0].starts_with("--")) return Dump(args[0]);
  if (args.size() == 2 && args[0] == "--count") return Count(args[1]);
  if (args.size() == 5 && args[0] == "--page" && args[2] == "--out") {
    return Page(args[1], args[3], args[4]);
  }
  if (args.size() == 3 && args[0] == "--welcome" && args[1] == "--out") return Welcome(args[2]);
  if (args.size() == 2 && args[0] == "--sanitize") return Sanitize(args[1]);
  if (args.size() == 2 && args[0] == "--link-text") return LinkText(args[1]);
  throw UsageError{args.empty() ? "no arguments" : "unexpected arguments"};
}

}  // namespace

int main(int argc, char** argv) {
  // Feeds and fields are read in children of a helper, as in the program.
  common::StartJobHelper(pages::WithPageJobs(feeds::FeedJobs()));
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return Run(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "ruvo-dump: %s\n%s", e.text.c_str(), Usage);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ruvo-dump: %s\n", e.what());
    return 1;
  }
}

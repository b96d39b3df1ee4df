// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace bench {

// The item counts every benchmark runs at; the largest is the most one load lists.
inline constexpr int FeedSizes[] = {100, 1000, 10000, 32767};

// An RSS 2.0 feed of that many items, the same bytes on every call: titles of
// about 60 characters with non-ASCII letters and an entity now and then,
// links, guids, a pubDate on most items and a dc:date on some (both on a few,
// neither on others), and HTML descriptions of 600 to 1,200 characters (or
// around REZI_BENCH_DESCRIPTION_BYTES), every other one in a CDATA section
// and the rest escaped. About 1.5 KB an item. With REZI_BENCH_FORMAT=atom
// the same entries as an Atom 1.0 feed.
std::string GenerateFeed(int items);

// The path under which the loopback servers of the benchmarks serve the feed.
std::string FeedPath(int items);

}  // namespace bench

// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bench {

// An item's four fields as the feed wrote them, entities resolved, in UTF-8.
struct SaxItem {
  std::string title;
  std::string link;
  std::string description;
  std::string date;
};

// The least a streaming reader can do: libcurl with its defaults, every piece
// from its write callback handed straight to libxml2's SAX2 push parser, no
// tree, each item's title, link, description and date kept as strings. RSS
// 2.0 and 1.0 (item) and Atom (entry, its link's href, summary or content,
// updated or published). No checks beyond the libraries' own; throws
// std::runtime_error when the fetch or the parse fails.
std::vector<SaxItem> SaxFloorFetch(const std::string& url);

// The same from bytes held in memory, fed in 256 KiB pieces.
std::vector<SaxItem> SaxFloorParse(std::string_view bytes);

// The items as JSON in the layout of ruvo-dump URL, into one buffer.
std::string SaxFloorJson(const std::vector<SaxItem>& items);

}  // namespace bench

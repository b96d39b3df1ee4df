// SPDX-License-Identifier: MIT
// Internal to feeds_core: telling an HTML page given in place of a feed, and
// the feeds such a page names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace feeds {

// The bytes of a page read for the feeds it names: its head lies in them.
inline constexpr std::size_t MaxPageHeadBytes = std::size_t{512} << 10;
// The most feed addresses taken from one page, and the longest taken.
inline constexpr std::size_t MaxPageFeeds = 10;
inline constexpr std::size_t MaxPageFeedAddressBytes = 2048;

// Whether a document begins as an HTML page does: after a byte-order mark,
// blanks, an XML declaration and comments, an HTML doctype or the start tag
// of an element that only HTML has at the top (html, head, body, meta,
// script, style and the like), in any case.
bool BeginsAsHtml(std::string_view head);

// The feed addresses an HTML page names with <link rel="alternate"
// type="application/rss+xml" or "application/atom+xml" href="...">, in page
// order, each once, resolved against the page's own address (a web address,
// a file: URL or a local path). At most MaxPageFeeds; an address longer than
// MaxPageFeedAddressBytes, or holding a control character, is left out.
std::vector<std::string> PageFeedAddresses(std::string_view html, std::string_view pageAddress);

}  // namespace feeds

// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace bench {

// Receives one title's text content, in UTF-8; the text lives only during the call.
using TitleSink = void (*)(void* context, const char* utf8, std::size_t size);

// A parsed document and the number of items selected from it. The document
// is kept so that a caller can hold it as long as the reader holds its own.
struct FloorListing {
  std::shared_ptr<void> document;
  int items = 0;
};

// Receives one piece of a document's bytes as it arrives.
using PieceSink = void (*)(void* context, const char* data, std::size_t size);

// Fetches url with libcurl's defaults, every piece from its write callback
// handed to sink; throws std::runtime_error when the fetch fails. Sets
// libcurl and libxml2 up, once.
void FloorFetch(const std::string& url, PieceSink sink, void* context);

// Hands bytes held in memory to sink in 256 KiB pieces, as a fetch would.
void FloorPieces(std::string_view bytes, PieceSink sink, void* context);

// The least any reader of this design can do: libcurl with its defaults,
// handing every piece from its write callback straight to libxml2's push
// parser, then the XPath "rss/channel/item" and the text content of each
// item's first title child. No checks beyond what the libraries do; throws
// std::runtime_error when the fetch or the parse fails.
FloorListing FloorFetchAndList(const std::string& url, TitleSink sink, void* context);

// The same from bytes held in memory, fed to the push parser in 256 KiB pieces.
FloorListing FloorParseAndList(std::string_view bytes, TitleSink sink, void* context);

}  // namespace bench

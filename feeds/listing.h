// SPDX-License-Identifier: MIT
// Internal to feeds_core: reading a document's bytes and listing its items.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "feeds/itemstream.h"

namespace feeds {

// Reads a document as its bytes arrive and lists its items into a stream
// while the parser streams them, as ListHeadlines lists them: each item up to
// the first that cannot be listed, then the count and the end. The feed is
// RSS 2.0 (rss/channel/item), RSS 1.0 or 0.90 (the items beside the channel
// of rdf:RDF) or Atom 1.0 (the entries of feed); any other well-formed
// document lists nothing and ends in a failure that says what it is. An HTML
// page, well-formed or not, is told as such, with the feeds it names.
class FeedReader {
 public:
  // sourceName names the document in failure texts; it is also the address
  // a web page's links are resolved against. flush is called after each item
  // listed, to pass on what is pending.
  FeedReader(std::string sourceName, ItemStreamWriter& out,
             std::function<void(ItemStreamWriter&)> flush);
  ~FeedReader();

  // What the server said of the document, before its first bytes: the
  // address it was finally fetched from (after redirects), which relative
  // addresses resolve against in place of sourceName, and the charset of its
  // Content-Type (empty when none), which the document is then read in.
  void SetResponse(std::string address, std::string charset);

  // Throws FeedError for a document that cannot be read, unless it is an
  // HTML page, whose failure Finish gives.
  void Feed(std::string_view piece);
  // Whether the document has shown itself to be an HTML page.
  bool IsWebPage() const;
  // Whether more bytes would change nothing: a web page's head has been read.
  bool Enough() const;
  // Writes the count and the end. Throws FeedError when the document cannot
  // be read (what was listed then counts for nothing).
  void Finish();

 private:
  class Listing;
  std::unique_ptr<Listing> m_listing;
};

}  // namespace feeds

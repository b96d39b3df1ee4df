// SPDX-License-Identifier: MIT
// Internal to feeds_core: reading a document's bytes and listing its items.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "feeds/itemstream.h"
#include "feeds/pushparser.h"

namespace feeds {

// Reads a document as its bytes arrive and lists its items into a stream,
// as ListHeadlines lists them: the count, then each item up to the first that
// cannot be listed, then the end. The feed is RSS 2.0 (rss/channel/item), RSS
// 1.0 or 0.90 (the items beside the channel of rdf:RDF) or Atom 1.0 (the
// entries of feed); any other well-formed document lists nothing and ends in
// a failure that says what it is. An HTML page, well-formed or not, is told
// as such, with the feeds it names.
class FeedReader {
 public:
  // sourceName names the document in failure texts; it is also the address
  // a web page's links are resolved against.
  explicit FeedReader(std::string sourceName);

  // Throws FeedError for a document that cannot be read, unless it is an
  // HTML page, whose failure Finish gives.
  void Feed(std::string_view piece);
  // Whether the document has shown itself to be an HTML page.
  bool IsWebPage() const { return m_htmlPage; }
  // Whether more bytes would change nothing: a web page's head has been read.
  bool Enough() const;
  // flush is called after each item, to pass on what is pending. Throws
  // FeedError when nothing can be listed, before the count.
  void Finish(ItemStreamWriter& out, const std::function<void(ItemStreamWriter&)>& flush);

 private:
  std::string m_source;
  PushParser m_parser;
  std::string m_head;
  bool m_htmlPage = false;
};

}  // namespace feeds

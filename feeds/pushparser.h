// SPDX-License-Identifier: MIT
// Internal to feeds_core: the parser that turns a feed's bytes into a tree.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <libxml/tree.h>

namespace feeds {

using XmlDocPtr = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// Pieces handed to the parser at once; small enough to keep it incremental.
inline constexpr std::size_t ParseSliceBytes = std::size_t{256} << 10;

// libxml2's push parser, fed piece by piece, in the encoding the document's
// declaration or byte-order mark names. Nothing is ever loaded from outside:
// no DTD, no external entity. The tree and the parser's work are bounded, and
// each start tag's attributes counted, as the bytes arrive. A document is
// well-formed when the parser reports no fatal error; namespace errors (an
// undeclared prefix) and an entity left undeclared by an external DTD that
// is not read are not well-formedness errors in XML 1.0, so those documents
// load. Feed and Finish throw FeedError (sourceName names the document in
// its text) and std::bad_alloc when memory ran out.
class PushParser {
 public:
  explicit PushParser(std::string sourceName);
  ~PushParser();
  PushParser(const PushParser&) = delete;
  PushParser& operator=(const PushParser&) = delete;

  void Feed(std::string_view piece);
  // The whole document, once its last piece has been fed.
  XmlDocPtr Finish();

 private:
  class Parser;
  std::unique_ptr<Parser> m_parser;
};

}  // namespace feeds

// SPDX-License-Identifier: MIT
// Internal to feeds_core: the listing of a parsed document's items.
#pragma once

#include <functional>

#include <libxml/tree.h>

#include "feeds/itemstream.h"

namespace feeds {

// Lists the document's items into the stream, as ListHeadlines lists them:
// the count, then each item up to the first that cannot be listed, then the
// end. flush is called after each item, to pass on what is pending. Throws
// FeedError when the items cannot be selected, before the count.
void WriteListing(xmlDoc* document, ItemStreamWriter& out,
                  const std::function<void(ItemStreamWriter&)>& flush);

}  // namespace feeds

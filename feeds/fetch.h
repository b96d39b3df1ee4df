// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "feeds/ruvofeed.h"

namespace feeds {

// Receives the body in order, piece by piece, after decompression. Whatever it
// throws ends the transfer and leaves FetchSource unchanged.
using BodySink = std::function<void(std::string_view piece)>;

// Fetches an http or https URL, a file: URL, or a plain local path, handing
// the body to sink as it arrives. Throws FeedError naming the source and the
// reason when the source cannot be fetched, answers with HTTP 400 or more, or
// is larger than options.maxBytes.
void FetchSource(const std::string& source, const FetchOptions& options, const BodySink& sink);

}  // namespace feeds

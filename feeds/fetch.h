// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "feeds/feederror.h"

namespace feeds {

// Bounds of one fetch.
struct FetchOptions {
  long connectTimeoutSeconds = 15;
  long transferTimeoutSeconds = 60;
  std::size_t maxBytes = std::size_t{64} << 20;  // after decompression
  long maxRedirects = 10;
  // A transfer slower than this many bytes a second for lowSpeedSeconds is given up.
  long lowSpeedBytesPerSecond = 64;
  long lowSpeedSeconds = 15;
  // Validators of a copy fetched before, sent as If-None-Match and
  // If-Modified-Since where not empty (http and https only).
  std::string ifNoneMatch;
  std::string ifModifiedSince;
};

// Sets libcurl up for the process, once; FetchSource does it where it was not.
void InitCurlOnce();

// Receives the body in order, piece by piece, after decompression. Whatever it
// throws ends the transfer and leaves FetchSource unchanged.
using BodySink = std::function<void(std::string_view piece)>;

// What an HTTP response says of its body, given before the body's first
// piece: the address the body finally came from (after redirects) and the
// charset parameter of its Content-Type, empty when it has none; its status,
// and its ETag and Last-Modified as sent (empty when absent or unusable).
struct ResponseFacts {
  std::string address;
  std::string charset;
  long status = 0;
  std::string etag;
  std::string lastModified;
};
using ResponseSink = std::function<void(const ResponseFacts& facts)>;

// The charset parameter of a Content-Type value, unquoted; empty when none.
std::string CharsetOfContentType(std::string_view contentType);

// Fetches an http or https URL, a file: URL, or a plain local path, handing
// the body to sink as it arrives (and, for http and https, the response's
// facts to response first, when given). Throws FeedError naming the source and the
// reason when the source cannot be fetched, answers with HTTP 400 or more, or
// is larger than options.maxBytes; UnreachableError where no network, a
// refused connection, a timeout or a server error (5xx) is the reason. A 304
// is no failure: it has no body, and its facts say so.
void FetchSource(const std::string& source, const FetchOptions& options, const BodySink& sink,
                 const ResponseSink& response = {});

}  // namespace feeds

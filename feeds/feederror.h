// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>

namespace feeds {

// A failure of fetching or reading a feed; what() is its description.
class FeedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A fetch that did not reach the feed: no network, a refused connection, a
// timeout, or a server that failed (HTTP 5xx). A copy fetched before can
// stand in for it.
class UnreachableError : public FeedError {
 public:
  using FeedError::FeedError;
};

}  // namespace feeds

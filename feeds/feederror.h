// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>

namespace feeds {

// A failure of fetching or reading a feed; what() is its description.
class FeedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace feeds

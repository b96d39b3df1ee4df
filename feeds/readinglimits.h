// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace feeds {

// The most headlines one load lists; the next item is an overflow failure.
inline constexpr int MaxHeadlines = 32767;

// The most text taken from one element: entity references can make a small
// feed's text enormous, so a larger field is a failure.
inline constexpr std::size_t MaxFieldBytes = std::size_t{16} << 20;

// The most title text one listing takes, over all its items.
inline constexpr std::size_t MaxTitleBytes = std::size_t{64} << 20;

}  // namespace feeds

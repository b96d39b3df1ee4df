// SPDX-License-Identifier: MIT
#include "subscriptions/centredover.h"

namespace subscriptions {

// Halves the spare space: a window 500 wide over a frame 700 wide at x 100 starts at 200.
QPoint CentredOver(const QRect& frame, const QSize& size) {
  return {frame.x() + (frame.width() - size.width()) / 2,
          frame.y() + (frame.height() - size.height()) / 2};
}

}  // namespace subscriptions

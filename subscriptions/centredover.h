// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace subscriptions {

// The top left corner that centres a window of the size over the frame.
QPoint CentredOver(const QRect& frame, const QSize& size);

}  // namespace subscriptions

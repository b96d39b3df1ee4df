// SPDX-License-Identifier: MIT
#include "subscriptions/feedlist.h"

#include <QMouseEvent>

namespace subscriptions {

void FeedList::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  // A list box reports a double click of the primary button only.
  if (event->button() == Qt::LeftButton) emit doubleClickedAnywhere();
}

}  // namespace subscriptions

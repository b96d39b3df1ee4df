// SPDX-License-Identifier: MIT
#pragma once

#include <QListWidget>

namespace subscriptions {

// The list of subscribed feeds: reports every double click of the left button
// on it, also one that lands beside the entries.
class FeedList : public QListWidget {
  Q_OBJECT
 public:
  using QListWidget::QListWidget;

 signals:
  void doubleClickedAnywhere();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace subscriptions

// SPDX-License-Identifier: MIT
#pragma once

#include <QListWidget>

namespace subscriptions {

// The list of subscribed feeds: reports every double click of the left button
// on it, also one that lands beside the entries, and every request for its
// menu: the right button, the Menu key and Shift+F10.
class FeedList : public QListWidget {
  Q_OBJECT
 public:
  using QListWidget::QListWidget;

 signals:
  void doubleClickedAnywhere();
  // Where the menu goes, in screen coordinates: at the pointer, or below the
  // current entry for a key.
  void menuRequested(const QPoint& place);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPoint KeyboardMenuPlace() const;
};

}  // namespace subscriptions

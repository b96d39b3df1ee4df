// SPDX-License-Identifier: MIT
#include "subscriptions/feedlist.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace subscriptions {

void FeedList::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  // A list box reports a double click of the primary button only.
  if (event->button() == Qt::LeftButton) emit doubleClickedAnywhere();
}

void FeedList::contextMenuEvent(QContextMenuEvent* event) {
  emit menuRequested(event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                 : KeyboardMenuPlace());
  event->accept();
}

void FeedList::keyPressEvent(QKeyEvent* event) {
  // The Menu key, and Shift+F10, the other desktops' key for a menu, which Qt
  // leaves to the program here; taken here, so the menu opens once.
  const bool menuKey = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
  if (menuKey || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
    emit menuRequested(KeyboardMenuPlace());
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

QPoint FeedList::KeyboardMenuPlace() const {
  const QRect entry = visualItemRect(currentItem());
  const QPoint local = entry.isValid() ? QPoint(entry.left() + 8, entry.bottom()) : QPoint(8, 8);
  return viewport()->mapToGlobal(local);
}

}  // namespace subscriptions

// SPDX-License-Identifier: MIT
#include "shell/headlinemarks.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>

namespace shell {

// Keeps one read flag and one store key per listed row, held in step by index, and shows each flag
// through the item's font and accessible description. Show fills both from a listing once the list
// has its items. Key presses caught by the event filter and choices in the context menu end in
// MarkRead or MarkAllRead, which tell the session first, then repaint, then run the callback. With
// no flags held, these do nothing.
HeadlineMarks::HeadlineMarks(QListWidget* list, store::ReadingSession& session,
                             std::function<void()> afterMarking)
    : QObject(list), m_list(list), m_session(session), m_afterMarking(std::move(afterMarking)) {
  list->installEventFilter(this);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list, &QWidget::customContextMenuRequested, this, &HeadlineMarks::ShowMenu);
}

bool HeadlineMarks::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_list || event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_M) return false;
  // The modifiers are compared exactly, so Ctrl+Alt+M goes on to the list; the keypad flag is
  // dropped first, as it would spoil the match.
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  if (modifiers == Qt::ControlModifier) {
    ToggleCurrent();
    return true;
  }
  if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
    MarkAllRead();
    return true;
  }
  return false;
}

void HeadlineMarks::Show(const store::Listing& listing) {
  Clear();
  if (!listing.remembered) return;
  m_address = listing.address;
  // The shortest of the three bounds the marks: 10 items, 8 keys and 9 states give 8 rows, and the
  // last two items stay unmarked.
  const std::size_t rows = std::min(
      {static_cast<std::size_t>(m_list->count()), listing.keys.size(), listing.states.size()});
  m_keys.assign(listing.keys.begin(), listing.keys.begin() + static_cast<std::ptrdiff_t>(rows));
  m_read.resize(rows);
  for (std::size_t row = 0; row < rows; ++row) {
    m_read[row] = listing.states[row].opened;
    Paint(static_cast<int>(row));
  }
}

// Drops the flags and keys only; items still in the list keep the look they were last painted
// with.
void HeadlineMarks::Clear() {
  m_address.clear();
  m_keys.clear();
  m_read.clear();
}

bool HeadlineMarks::Unread(int row) const {
  return row >= 0 && static_cast<std::size_t>(row) < m_read.size() && !m_read[row];
}

void HeadlineMarks::Paint(int row) {
  QListWidgetItem* item = m_list->item(row);
  if (item == nullptr) return;
  QFont font = m_list->font();
  font.setBold(Unread(row));
  item->setFont(font);
  item->setData(Qt::AccessibleDescriptionRole, Unread(row) ? QStringLiteral("unread") : QString());
}

void HeadlineMarks::MarkRead(int row, bool read) {
  if (row < 0 || static_cast<std::size_t>(row) >= m_read.size() || m_read[row] == read) return;
  // A mark the store cannot keep is still shown for this listing.
  m_session.SetOpened(m_address, {m_keys[row]}, read);
  // Set before Paint, which reads the flag back through Unread.
  m_read[row] = read;
  Paint(row);
  m_afterMarking();
}

void HeadlineMarks::MarkAllRead() {
  // Gathered first so that the session gets one call and the callback runs once, however many rows
  // change.
  std::vector<std::string> unread;
  for (std::size_t row = 0; row < m_read.size(); ++row) {
    if (!m_read[row]) unread.push_back(m_keys[row]);
  }
  if (unread.empty()) return;
  m_session.SetOpened(m_address, unread, true);
  for (std::size_t row = 0; row < m_read.size(); ++row) {
    if (!m_read[row]) {
      m_read[row] = true;
      Paint(static_cast<int>(row));
    }
  }
  m_afterMarking();
}

void HeadlineMarks::ToggleCurrent() {
  const int row = m_list->currentRow();
  // Unread(row) is also the new read state: true for an unread row marks it read, false marks it
  // unread.
  if (row >= 0 && m_list->isEnabled()) MarkRead(row, Unread(row));
}

void HeadlineMarks::ShowMenu(const QPoint& place) {
  if (m_read.empty() || !m_list->isEnabled()) return;
  // A click below the last item gives row -1: the current row stays, and the single mark is
  // disabled.
  const int row = m_list->row(m_list->itemAt(place));
  if (row >= 0) m_list->setCurrentRow(row);
  QMenu menu(m_list);
  menu.setObjectName(QStringLiteral("marksMenu"));
  QAction* one = menu.addAction(Unread(row) ? QStringLiteral("Mark as &Read")
                                            : QStringLiteral("Mark as &Unread"));
  one->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  one->setEnabled(row >= 0 && static_cast<std::size_t>(row) < m_read.size());
  QAction* all = menu.addAction(QStringLiteral("Mark &All as Read"));
  all->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
  // A dismissed menu returns null, which matches neither action.
  const QAction* chosen = menu.exec(m_list->viewport()->mapToGlobal(place));
  if (chosen == one) MarkRead(row, Unread(row));
  if (chosen == all) MarkAllRead();
}

}  // namespace shell

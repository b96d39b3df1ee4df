// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QObject>

#include "store/readingsession.h"

class QListWidget;
class QPoint;

namespace shell {

// Which listed headlines are read: an unread row is bold and described to
// screen readers as "unread", an opened one in the list's own weight.
// Ctrl+M and the list's context menu mark the current headline read or
// unread, Ctrl+Shift+M and the menu all of them read; the reading session
// keeps the marks. A listing the store does not keep shows no marks.
class HeadlineMarks final : public QObject {
  Q_OBJECT
 public:
  // afterMarking runs after each mark reached the session (which may have
  // given up the store meanwhile).
  HeadlineMarks(QListWidget* list, store::ReadingSession& session,
                std::function<void()> afterMarking);

  // After the listing's titles are in the list, row by row.
  void Show(const store::Listing& listing);
  void Clear();
  // Whether row is marked unread; false where no marks are shown.
  bool Unread(int row) const;
  // The headline at row was opened, or is marked so.
  void MarkRead(int row, bool read);
  void MarkAllRead();
  // Marks the current headline read when unread, else unread.
  void ToggleCurrent();

 protected:
  // Ctrl+M and Ctrl+Shift+M on the list.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Paint(int row);
  void ShowMenu(const QPoint& place);

  QListWidget* m_list;
  store::ReadingSession& m_session;
  std::function<void()> m_afterMarking;
  std::string m_address;
  std::vector<std::string> m_keys;
  std::vector<bool> m_read;
};

}  // namespace shell

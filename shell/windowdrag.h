// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QPoint>

class QMouseEvent;
class QWidget;

namespace shell {

// Moves a borderless window from a press of any button on its caption strip.
// The window system takes the move over for a left press where it can; for
// other buttons, and where no window manager runs, the window follows the
// pointer's moves itself until the release.
class WindowDrag {
 public:
  explicit WindowDrag(QWidget& window) : m_window(window) {}

  void Start(const QMouseEvent& press);
  void Follow(const QMouseEvent& move);
  void End();

 private:
  QWidget& m_window;
  // Where the pointer holds the window, while the window follows it here.
  std::optional<QPoint> m_offset;
};

}  // namespace shell

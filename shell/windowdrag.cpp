// SPDX-License-Identifier: MIT
#include "shell/windowdrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace shell {

// Start either gives the move to the window system, or stores pointer minus window position, which
// Follow subtracts from later pointer positions while a button is held, until End clears it.
void WindowDrag::Start(const QMouseEvent& press) {
  QWindow* window = m_window.windowHandle();
  if (press.button() == Qt::LeftButton && window && window->startSystemMove()) return;
  m_offset = press.globalPosition().toPoint() - m_window.pos();
}

void WindowDrag::Follow(const QMouseEvent& move) {
  if (m_offset && move.buttons() != Qt::NoButton)
    m_window.move(move.globalPosition().toPoint() - *m_offset);
}

void WindowDrag::End() { m_offset.reset(); }

}  // namespace shell

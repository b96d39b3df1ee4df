// SPDX-License-Identifier: MIT
#include "shell/shortcuts.h"

#include <QApplication>
#include <QLineEdit>
#include <QShortcut>

#include "common/accessibility.h"

namespace shell {
namespace {

// Moves the focus from the stop that holds it to the next (or previous)
// one that can take it.
void NextStop(const std::vector<std::function<QWidget*()>>& stops, bool forward) {
  // May be null when no widget has the focus; no stop then matches and `at` stays -1.
  const QWidget* focused = QApplication::focusWidget();
  const int count = int(stops.size());
  int at = -1;
  for (int i = 0; i < count; ++i) {
    const QWidget* stop = stops[std::size_t(i)]();
    // A stop also counts as holding the focus when a widget inside it has it, or when its parent
    // passes the focus on through a proxy inside that parent.
    if (focused && (stop == focused || stop->isAncestorOf(focused) ||
                    (stop->parentWidget() && stop->parentWidget()->isAncestorOf(focused) &&
                     stop->parentWidget()->focusProxy() == focused)))
      at = i;
  }
  for (int step = 1; step <= count; ++step) {
    // With three stops and the focus on stop 0, going back tries (0 + 3 - 1) % 3 = 2, then 1, then
    // 0 itself. With the focus on none of them, forward starts at stop 0 and backward at stop 2.
    const int i = at < 0 ? (forward ? step - 1 : count - step)
                         : (at + (forward ? step : count - step)) % count;
    QWidget* stop = stops[std::size_t(i)]();
    if (stop->isVisible() && stop->isEnabled()) {
      stop->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  }
}

}  // namespace

// The shortcuts belong to the window and keep a reference to urlBox, so urlBox must stay alive as
// long as they can fire.
void InstallShortcuts(QWidget& window, QLineEdit& urlBox,
                      std::vector<std::function<QWidget*()>> stops,
                      std::function<void()> openSubscriptions) {
  const auto toUrlBox = [&urlBox] {
    urlBox.setFocus(Qt::ShortcutFocusReason);
    urlBox.selectAll();
  };
  for (const QKeySequence keys :
       {QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::ALT | Qt::Key_D)})
    QObject::connect(new QShortcut(keys, &window), &QShortcut::activated, &window, toUrlBox);
  QObject::connect(new QShortcut(QKeySequence(Qt::Key_F6), &window), &QShortcut::activated, &window,
                   [stops] { NextStop(stops, true); });
  QObject::connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), &window),
                   &QShortcut::activated, &window, [stops] { NextStop(stops, false); });
  QObject::connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &window),
                   &QShortcut::activated, &window, [&window, open = std::move(openSubscriptions)] {
                     if (common::TakesPress(&window)) open();
                   });
}

}  // namespace shell

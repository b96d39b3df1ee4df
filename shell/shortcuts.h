// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <vector>

class QLineEdit;
class QWidget;

namespace shell {

// The main window's keys, none of which a screen reader takes for itself:
// Ctrl+L and Alt+D put the focus in the URL box with its text selected, F6
// and Shift+F6 go round the stops (the URL box, the list, the page; one
// that cannot take the focus now is passed over), Ctrl+Shift+S opens the
// subscriptions. Each of stops gives its widget as the focus should reach it.
void InstallShortcuts(QWidget& window, QLineEdit& urlBox,
                      std::vector<std::function<QWidget*()>> stops,
                      std::function<void()> openSubscriptions);

}  // namespace shell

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
// subscriptions. stop gives a stop's widget as the focus should reach it.
void InstallShortcuts(QWidget& window, QLineEdit& urlBox,
                      std::vector<std::function<QWidget*()>> stops,
                      std::function<void()> openSubscriptions);

// The keys of the window's controls, as tooltips and the manual page give them.
inline constexpr const char* UrlBoxKeys = "Ctrl+L or Alt+D";
inline constexpr const char* FetchAgainKeys = "F5 or Ctrl+R";
inline constexpr const char* StopKeys = "F6, Shift+F6";
inline constexpr const char* SubscriptionKeys = "Ctrl+Shift+S";

}  // namespace shell

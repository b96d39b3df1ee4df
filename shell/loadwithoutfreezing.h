// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <utility>

class QWidget;

namespace shell {

// How a person leaves a window while it works: its close label, and the
// window's close (also the window manager's). stop must make the work
// return soon; it runs on the window's thread.
struct WayOut {
  QWidget* window = nullptr;
  QWidget* closeLabel = nullptr;
  std::function<void()> stop;
};

// Runs work off the UI thread while the UI thread keeps painting in a local
// loop that drops every key and click until the work is done, but for those
// of the way out. When the window is closed meanwhile, stops the work, waits
// for it, and gives false, dropping what it threw; otherwise gives true or
// rethrows what the work threw.
bool RunWithoutFreezing(const std::function<void()>& work, const WayOut& wayOut);

// Puts the window back into its idle state (by the function given) on every
// path out of a load.
class IdleOnExit {
 public:
  explicit IdleOnExit(std::function<void()> returnToIdle)
      : m_returnToIdle(std::move(returnToIdle)) {}
  IdleOnExit(const IdleOnExit&) = delete;
  IdleOnExit& operator=(const IdleOnExit&) = delete;
  ~IdleOnExit() { m_returnToIdle(); }

 private:
  const std::function<void()> m_returnToIdle;
};

}  // namespace shell

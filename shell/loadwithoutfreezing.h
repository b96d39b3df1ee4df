// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <utility>

namespace shell {

// Runs work off the UI thread while the UI thread keeps painting in a local
// loop that holds back every key and click until the work is done; rethrows
// what the work threw.
void RunWithoutFreezing(const std::function<void()>& work);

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

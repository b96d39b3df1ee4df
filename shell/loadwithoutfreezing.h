// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

namespace shell {

class Form1;

// Runs work off the UI thread while the UI thread keeps painting in a local
// loop that holds back every key and click until the work is done; rethrows
// what the work threw.
void RunWithoutFreezing(const std::function<void()>& work);

// Puts the window back into its idle state on every path out of a load.
class IdleOnExit {
 public:
  explicit IdleOnExit(Form1& form) : m_form(form) {}
  IdleOnExit(const IdleOnExit&) = delete;
  IdleOnExit& operator=(const IdleOnExit&) = delete;
  ~IdleOnExit();

 private:
  Form1& m_form;
};

}  // namespace shell

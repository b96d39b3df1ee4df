// SPDX-License-Identifier: MIT
#pragma once

#include <QEventLoop>
#include <QObject>

#include "shell/form1.h"

namespace bench {

// Starts the window's load of the feed in its URL box and runs the event
// loop until the load has ended, its headlines listed or its failure given
// to the window's dialogs.
inline void LoadHeadlinesAndWait(shell::Form1& form) {
  QEventLoop loop;
  const auto connection = QObject::connect(&form, &shell::Form1::Idle, &loop, &QEventLoop::quit);
  form.LoadHeadlines();
  if (form.Busy()) loop.exec();
  QObject::disconnect(connection);
}

}  // namespace bench

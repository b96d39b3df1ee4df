// SPDX-License-Identifier: MIT
#pragma once

#include <QtTest>

#include "shell/form1.h"

// Whether the window's load or headline page, if one is on its way, ends
// (and its end is handled) within the bound.
inline bool JobEnds(const shell::Form1& form, int milliseconds = 60000) {
  return QTest::qWaitFor([&form] { return !form.Busy(); }, milliseconds);
}

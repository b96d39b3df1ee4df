// SPDX-License-Identifier: MIT
#pragma once

#include <unistd.h>

#include <QApplication>
#include <QtTest>

// A QtTest main for tests that create web views: WebEngine needs its sandbox
// off when the tests run as root, and a shared GL context set before the
// application exists.
#define REZI_WEBENGINE_TEST_MAIN(TestClass)                            \
  int main(int argc, char** argv) {                                    \
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); \
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);        \
    QApplication app(argc, argv);                                      \
    TestClass test;                                                    \
    return QTest::qExec(&test, argc, argv);                            \
  }

// SPDX-License-Identifier: MIT
#pragma once

#include <unistd.h>

#include <QApplication>
#include <QtTest>

#include "common/isolatedjob.h"
#include "common/sessionbus.h"
#include "feeds/feedjobs.h"
#include "pages/pagejobs.h"
#include "shell/startup.h"

// A QtTest main for tests that create web views: as in the program, the job
// helper starts while the process has one thread, and no session bus is
// autolaunched; WebEngine needs its sandbox off when the tests run as root,
// renderer accessibility on, and a shared GL context set before the
// application exists.
#define REZI_WEBENGINE_TEST_MAIN(TestClass)                            \
  int main(int argc, char** argv) {                                    \
    common::KeepSessionBusFromAutolaunching();                         \
    common::StartJobHelper(pages::WithPageJobs(feeds::FeedJobs()));    \
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); \
    shell::ExposePagesToAssistiveTechnology();                         \
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);        \
    QApplication app(argc, argv);                                      \
    TestClass test;                                                    \
    return QTest::qExec(&test, argc, argv);                            \
  }

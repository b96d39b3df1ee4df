// SPDX-License-Identifier: MIT
// rezi-bench-startup-form FOLDER: the program's start-up with FOLDER as its
// program folder, on the offscreen platform: the main window is created, its
// load step writes and shows the welcome page, the window is shown. When the
// page has loaded and the window is painted it prints "painted" and quits.
#include <QApplication>

#include "bench/benchwindows.h"
#include "common/isolatedjob.h"
#include "common/layout.h"
#include "feeds/feedjobs.h"
#include "pages/pagejobs.h"
#include "shell/browserpane.h"
#include "shell/form1.h"

int main(int argc, char** argv) {
  const char* folder = bench::StartupArgument(argc, argv, "rezi-bench-startup-form FOLDER");
  if (!folder) return 2;
  // As in the program: the job helper forks while this process has one thread.
  common::StartJobHelper(pages::WithPageJobs(feeds::FeedJobs()));
  QApplication app(argc, argv);
  bench::QuietDialogs dialogs;
  shell::Form1 form(dialogs, folder);
  bench::QuitWhenLoadedAndPainted(*common::FindControl<shell::BrowserPane>(form, "wb1"), form);
  form.Load();
  form.ShowCentred();
  return app.exec();
}

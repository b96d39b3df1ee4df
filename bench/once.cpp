// SPDX-License-Identifier: MIT
// rezi-bench-once: one case with windows, once, in a fresh process, so that a
// runner can take the whole process's peak memory and time (the floor alone
// is rezi-bench-floor, which links no Qt). Prints
// "items=N op_ms=T maxrss_kib=K" on success.
//   rezi-bench-once floor_list URL      the floor with a list box filled and painted
//   rezi-bench-once load_headlines URL  the main window's load, click to list painted
//   rezi-bench-once list_idle           the list box shown, nothing loaded
//   rezi-bench-once form_idle           the main window shown with its welcome page
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include "bench/benchwindows.h"
#include "bench/formload.h"
#include "bench/processes.h"
#include "common/isolatedjob.h"
#include "common/layout.h"
#include "feeds/feedjobs.h"
#include "pages/pagejobs.h"
#include "shell/browserpane.h"
#include "shell/form1.h"

namespace {

using Clock = std::chrono::steady_clock;

int Report(int items, Clock::time_point start) {
  bench::PrintOutcome(items,
                      std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  return 0;
}

int RunWindows(int argc, char** argv, const std::string& which, const std::string& url) {
  // As in the program: the job helper forks while this process has one thread.
  common::StartJobHelper(pages::WithPageJobs(feeds::FeedJobs()));
  bench::PrepareOffscreenQt();
  QApplication app(argc, argv);
  if (which == "floor_list" || which == "list_idle") {
    const auto list = bench::MakeReferenceList();
    std::shared_ptr<void> document;
    const auto start = Clock::now();
    const int items = which == "floor_list" ? bench::FloorFillAndPaint(*list, url, document) : 0;
    return Report(items, start);
  }
  QTemporaryDir folder;
  bench::QuietDialogs dialogs;
  shell::Form1 form(dialogs, folder.path().toStdString());
  form.Load();
  form.ShowCentred();
  auto* txtRuvo = common::FindControl<QLineEdit>(form, "txtRuvo");
  auto* lstRuvoHeads = common::FindControl<QListWidget>(form, "lstRuvoHeads");
  if (!bench::WaitForLoadFinished(*common::FindControl<shell::BrowserPane>(form, "wb1"))) {
    std::fprintf(stderr, "the welcome page did not load\n");
    return 1;
  }
  txtRuvo->setText(QString::fromStdString(url));
  const auto start = Clock::now();
  if (which == "load_headlines") {
    bench::LoadHeadlinesAndWait(form);
    lstRuvoHeads->viewport()->repaint();
  }
  return Report(lstRuvoHeads->count(), start);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "";
  const std::string url = argc > 2 ? argv[2] : "";
  try {
    if (which == "floor_list" || which == "list_idle" || which == "load_headlines" ||
        which == "form_idle") {
      return RunWindows(argc, argv, which, url);
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: rezi-bench-once floor_list|load_headlines URL, or list_idle|form_idle\n");
  return 2;
}

// SPDX-License-Identifier: MIT
// rezi-bench-window-form FOLDER URL: the program on a display, for
// rezi-bench-pixels, with FOLDER as its program folder and URL in the
// "Ruvo To Read" box: the process is set up as the program's own start-up
// does (the job helper forked, the pane composed in software), the main
// window loads and shows as at start-up, and stays until it is ended. Only
// its dialogs are quiet.
#include <cstdio>

#include <QApplication>
#include <QLineEdit>

#include "bench/benchwindows.h"
#include "common/layout.h"
#include "shell/form1.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: rezi-bench-window-form FOLDER URL\n");
    return 2;
  }
  shell::PrepareProcess();
  QApplication app(argc, argv);
  bench::QuietDialogs dialogs;
  shell::Form1 form(dialogs, argv[1]);
  form.Load();
  common::FindControl<QLineEdit>(form, "txtRuvo")->setText(QString::fromLocal8Bit(argv[2]));
  form.ShowCentred();
  return app.exec();
}

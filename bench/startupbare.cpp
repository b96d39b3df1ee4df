// SPDX-License-Identifier: MIT
// rezi-bench-startup-bare PAGE: the least a program can do to show a page
// with Qt WebEngine, on the offscreen platform: one QWebEngineView of the
// browser pane's size loads the file. When the page has loaded and the view
// is painted it prints "painted" and quits.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

#include "bench/benchwindows.h"

int main(int argc, char** argv) {
  const char* page = bench::StartupArgument(argc, argv, "rezi-bench-startup-bare PAGE");
  if (!page) return 2;
  QApplication app(argc, argv);
  QWebEngineView view;
  // The browser pane's size: 6705 by 2055 twips.
  view.resize(447, 137);
  bench::QuitWhenLoadedAndPainted(view, view);
  view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(page)));
  view.show();
  return app.exec();
}

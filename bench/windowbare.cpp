// SPDX-License-Identifier: MIT
// rezi-bench-window-bare PAGE: the floor of the program's start-up on a
// display, for rezi-bench-pixels: one QWebEngineView of the browser pane's
// size shows the page and stays until it is ended. Only what any program
// needs to show a page with Qt WebEngine is set up (contexts shared, and the
// sandbox off when running as root); the platform is the environment's.
#include <unistd.h>

#include <cstdio>

#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rezi-bench-window-bare PAGE\n");
    return 2;
  }
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QWebEngineView view;
  // The browser pane's size: 6705 by 2055 twips.
  view.resize(447, 137);
  view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
  view.show();
  return app.exec();
}

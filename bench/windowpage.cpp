// SPDX-License-Identifier: MIT
// rezi-bench-window-page PAGE: the floor of the double click on a headline
// on a display, for rezi-bench-pixels page: a frameless window of the main
// window's size, centred, with a "Vorch" label, a list box holding one
// headline and a bare QWebEngineView in the main window's places. A double
// click on the row loads PAGE into the view. It stays until it is ended.
#include <cstdio>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QUrl>
#include <QWebEngineView>

#include "bench/benchwindows.h"
#include "common/widgets.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rezi-bench-window-page PAGE\n");
    return 2;
  }
  const QUrl page = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]));
  bench::PrepareBareWebView();
  QApplication app(argc, argv);
  QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
  QListWidget list(&window);
  QLabel vorch(QStringLiteral("Vorch"), &window);
  bench::PlaceLikeMainWindow(window, list, vorch);
  list.addItem(QStringLiteral("A headline as long as the feed's, listed before the click"));
  QWebEngineView view(&window);
  view.setGeometry(common::Twips(405, 2070, 6705, 2055));
  QObject::connect(&list, &QListWidget::itemDoubleClicked, &view,
                   [&view, &page](QListWidgetItem*) { view.load(page); });
  bench::ShowCentred(window);
  return app.exec();
}

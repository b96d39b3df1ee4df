// SPDX-License-Identifier: MIT
// rezi-bench-window-page PAGE: the floor of the double click on a headline
// on a display, for rezi-bench-pixels page: a frameless window of the main
// window's size, centred, with a "Vorch" label, a list box holding one
// headline and a bare QWebEngineView in the main window's places. A double
// click on the row loads PAGE into the view. It stays until it is ended.
#include <unistd.h>

#include <cstdio>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QUrl>
#include <QWebEngineView>

#include "common/widgets.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rezi-bench-window-page PAGE\n");
    return 2;
  }
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  const QUrl page = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]));
  QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
  window.setFixedSize(common::Twips(0, 0, 7530, 5400).size());
  common::SetBackground(&window, Qt::white);
  QListWidget list(&window);
  list.setGeometry(common::Twips(1785, 990, 4665, 855));
  list.setFont(common::LayoutFont(QStringLiteral("Lucida Console"), QFont::Monospace));
  list.addItem(QStringLiteral("A headline as long as the feed's, listed before the click"));
  QWebEngineView view(&window);
  view.setGeometry(common::Twips(405, 2070, 6705, 2055));
  QObject::connect(&list, &QListWidget::itemDoubleClicked, &view,
                   [&view, &page](QListWidgetItem*) { view.load(page); });
  QLabel vorch(QStringLiteral("Vorch"), &window);
  vorch.setGeometry(common::Twips(6735, 600, 555, 210));
  QFont font = common::LayoutFont(QStringLiteral("Lucida Console"), QFont::Monospace);
  font.setUnderline(true);
  vorch.setFont(font);
  QPalette palette = vorch.palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
  vorch.setPalette(palette);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect place = window.frameGeometry();
    place.moveCenter(screen->availableGeometry().center());
    window.move(place.topLeft());
  }
  window.show();
  return app.exec();
}

// SPDX-License-Identifier: MIT
// rezi-bench-window-floor [--tree] URL: the floor of the click on "Vorch" on
// a display, for rezi-bench-pixels: a frameless window of the main window's
// size, centred, with a "Vorch" label and a list box in the main window's
// places. A click on the label lists the feed with the streaming floor's code
// (libcurl into libxml2's SAX2 push parser, each item's four fields kept,
// the titles listed), or with --tree the tree floor's (the push parser's
// tree, rss/channel/item, each title), and paints the list. It stays until
// it is ended.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>

#include "bench/benchwindows.h"

namespace {

class ClickLabel final : public QLabel {
 public:
  ClickLabel(const QString& text, QWidget* parent, std::function<void()> clicked)
      : QLabel(text, parent), m_clicked(std::move(clicked)) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) m_clicked();
  }

 private:
  std::function<void()> m_clicked;
};

}  // namespace

int main(int argc, char** argv) {
  const bool tree = argc == 3 && std::string_view(argv[1]) == "--tree";
  if (argc != 2 && !tree) {
    std::fprintf(stderr, "usage: rezi-bench-window-floor [--tree] URL\n");
    return 2;
  }
  QApplication app(argc, argv);
  const std::string url = argv[argc - 1];
  QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
  QListWidget list(&window);
  std::shared_ptr<void> document;
  ClickLabel vorch(QStringLiteral("Vorch"), &window, [&] {
    if (tree) {
      bench::FloorFillAndPaint(list, url, document);
    } else {
      bench::SaxFillAndPaint(list, url, document);
    }
  });
  bench::PlaceLikeMainWindow(window, list, vorch);
  bench::ShowCentred(window);
  return app.exec();
}

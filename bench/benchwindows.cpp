// SPDX-License-Identifier: MIT
#include "bench/benchwindows.h"

#include <unistd.h>

#include <cstdio>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWebEngineView>

#include "bench/floor.h"
#include "bench/saxfloor.h"
#include "common/widgets.h"

namespace bench {

// Runs before the application object exists, because Qt picks its platform plugin while building
// that object. StartupArgument calls it for its programs; other programs call it themselves.
void PrepareOffscreenQt() {
  const auto setDefault = [](const char* name, const char* value) {
    // Unset and set-but-empty count alike, so an empty variable gets the default too, while
    // QT_QPA_PLATFORM=xcb from the shell survives.
    if (qEnvironmentVariableIsEmpty(name)) qputenv(name, value);
  };
  setDefault("QT_QPA_PLATFORM", "offscreen");
  setDefault("QT_QUICK_BACKEND", "software");
  setDefault("QTWEBENGINE_CHROMIUM_FLAGS",
             "--disable-gpu --disable-background-networking --no-first-run");
  // Chromium refuses to start as root with its sandbox on.
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void PlaceLikeMainWindow(QWidget& window, QListWidget& list, QLabel& vorch) {
  // Only the size of the rectangle is used here; ShowCentred sets the position.
  window.setFixedSize(common::Twips(0, 0, 7530, 5400).size());
  common::SetBackground(&window, Qt::white);
  list.setGeometry(common::Twips(1785, 990, 4665, 855));
  list.setFont(common::LayoutFont(QStringLiteral("Lucida Console"), QFont::Monospace));
  list.setSelectionMode(QAbstractItemView::SingleSelection);
  // With equal heights the view need not measure every row, which matters at tens of thousands of
  // titles.
  list.setUniformItemSizes(true);
  vorch.setGeometry(common::Twips(6735, 600, 555, 210));
  QFont font = common::LayoutFont(QStringLiteral("Lucida Console"), QFont::Monospace);
  font.setUnderline(true);
  vorch.setFont(font);
  // A changed copy has to be set back; editing the copy alone would leave the label as it was.
  QPalette palette = vorch.palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
  vorch.setPalette(palette);
}

void ShowCentred(QWidget& window) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Both frameGeometry() and move() count the window frame, so the centred corner can be passed
    // on directly. Without a primary screen the window is shown wherever the platform puts it.
    QRect place = window.frameGeometry();
    place.moveCenter(screen->availableGeometry().center());
    window.move(place.topLeft());
  }
  window.show();
}

void PrepareBareWebView() {
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

const char* StartupArgument(int argc, char** argv, const char* usage) {
  // argv[0] is the program's name, so a count of 2 means one argument. The returned pointer points
  // into argv and is not to be freed.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return nullptr;
  }
  PrepareOffscreenQt();
  return argv[1];
}

std::unique_ptr<QListWidget> MakeReferenceList() {
  auto list = std::make_unique<QListWidget>();
  list->setGeometry(common::Twips(1785, 990, 4665, 855));
  list->setFont(common::LayoutFont(QStringLiteral("Lucida Console"), QFont::Monospace));
  // Rows stay in the order of the feed.
  list->setSortingEnabled(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setUniformItemSizes(true);
  list->show();
  // Handles the events of showing now, so that they do not fall into the first timed fill.
  QCoreApplication::processEvents();
  return list;
}

int FloorFillAndPaint(QListWidget& list, const std::string& url, std::shared_ptr<void>& document) {
  list.clear();
  QCoreApplication::processEvents();
  QStringList titles;
  FloorListing listing = FloorFetchAndList(
      url,
      [](void* context, const char* utf8, std::size_t size) {
        // Copies the text, which is gone once the sink returns. The lambda captures nothing, as
        // TitleSink is a plain function pointer; the list arrives through context.
        static_cast<QStringList*>(context)->append(
            QString::fromUtf8(utf8, static_cast<qsizetype>(size)));
      },
      &titles);
  // The previous document is released only here, so old and new exist together during a load. If
  // the fetch throws, document keeps the old one while the list is already empty.
  document = std::move(listing.document);
  list.addItems(titles);
  QCoreApplication::processEvents();
  // repaint() paints before it returns, where update() would only queue the work outside the
  // measured time.
  list.viewport()->repaint();
  return listing.items;
}

int SaxFillAndPaint(QListWidget& list, const std::string& url, std::shared_ptr<void>& document) {
  list.clear();
  QCoreApplication::processEvents();
  auto items = std::make_shared<std::vector<SaxItem>>(SaxFloorFetch(url));
  QStringList titles;
  titles.reserve(static_cast<qsizetype>(items->size()));
  for (const SaxItem& item : *items) {
    titles.append(QString::fromUtf8(item.title.data(), static_cast<qsizetype>(item.title.size())));
  }
  // Read before the move below, which leaves items null.
  const int listed = static_cast<int>(items->size());
  document = std::move(items);
  list.addItems(titles);
  QCoreApplication::processEvents();
  list.viewport()->repaint();
  return listed;
}

bool WaitForLoadFinished(QWebEngineView& view, int timeoutMilliseconds) {
  QEventLoop loop;
  bool finished = false;
  // Any end of loading counts, failed or not, since the signal's flag is not taken. A load that
  // ended before this call goes unnoticed, and the wait then runs to the timeout.
  const auto connection = QObject::connect(&view, &QWebEngineView::loadFinished, &loop, [&] {
    finished = true;
    loop.quit();
  });
  // With the loop as receiver, a timer still pending when the function returns is dropped with it.
  QTimer::singleShot(timeoutMilliseconds, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(connection);
  return finished;
}

void QuitWhenLoadedAndPainted(QWebEngineView& view, QWidget& painted) {
  // The painted widget is the connection's context, so the captured reference is never used after
  // the widget is destroyed.
  QObject::connect(&view, &QWebEngineView::loadFinished, &painted, [&painted](bool ok) {
    painted.repaint();
    std::printf("painted %s\n", ok ? "ok" : "failed");
    // Output to a pipe is buffered in blocks; the flush lets a waiting reader see the line at
    // once.
    std::fflush(stdout);
    QCoreApplication::quit();
  });
}

}  // namespace bench

// SPDX-License-Identifier: MIT
#include "shell/loadwithoutfreezing.h"

#include <exception>
#include <thread>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QWidget>

namespace shell {
namespace {

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

// While it lives: drops input for every widget but the close label, and
// stops the work once the window is closed.
class WayOutOnly : public QObject {
 public:
  explicit WayOutOnly(const WayOut& wayOut) : m_wayOut(wayOut) { qApp->installEventFilter(this); }
  ~WayOutOnly() override { qApp->removeEventFilter(this); }
  WayOutOnly(const WayOutOnly&) = delete;
  WayOutOnly& operator=(const WayOutOnly&) = delete;

  bool Left() const { return m_left; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only the event's type and the receiver's address are looked at before
    // the event is known to be input: other events also reach objects that
    // are being built or destroyed.
    if (event->type() == QEvent::Close && watched == m_wayOut.window) {
      Leave();
      return false;
    }
    if (!IsUserInput(event->type()) || watched == m_wayOut.closeLabel) return false;
    // The window system's events reach the widgets through their windows;
    // the widgets' own events are judged.
    return watched->isWidgetType();
  }

 private:
  void Leave() {
    if (m_left) return;
    m_left = true;
    if (m_wayOut.stop) m_wayOut.stop();
  }

  const WayOut& m_wayOut;
  bool m_left = false;
};

}  // namespace

bool RunWithoutFreezing(const std::function<void()>& work, const WayOut& wayOut) {
  const WayOutOnly filter(wayOut);
  QEventLoop loop;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // The loop ends early when the application quits (the window's close may
  // end it); the work has been stopped then.
  loop.exec();
  worker.join();
  if (filter.Left()) return false;
  if (failure) std::rethrow_exception(failure);
  return true;
}

}  // namespace shell

// SPDX-License-Identifier: MIT
#include "common/chrome.h"

#include <vector>

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace common {
namespace {

// Watches the window's own pointer moves: the links rest again over its bare
// surface.
class LinksAtRest final : public QObject {
 public:
  LinksAtRest(QWidget& window, std::initializer_list<ChromeLabel*> links)
      : QObject(&window), m_window(window), m_links(links.begin(), links.end()) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // A child that ignores a move lets it travel up to the window, so the event alone does not
    // prove the pointer is over the bare surface; childAt returns null only where no visible child
    // lies.
    if (watched == &m_window && event->type() == QEvent::MouseMove &&
        m_window.childAt(static_cast<QMouseEvent*>(event)->position().toPoint()) == nullptr) {
      for (ChromeLabel* link : m_links) {
        if (link) SetTextColour(link, ToQColor(Colour::Highlight));
      }
    }
    return false;
  }

 private:
  QWidget& m_window;
  // Guarded pointers turn null when a label is destroyed before the window, and the loop skips
  // those.
  const std::vector<QPointer<ChromeLabel>> m_links;
};

}  // namespace

void LinksFollowPointer(QWidget& window, std::initializer_list<ChromeLabel*> links) {
  for (ChromeLabel* link : links) {
    // A ChromeLabel accepts its moves, so they never reach the window's filter: going straight
    // from one link to another leaves both red until the bare surface is crossed.
    QObject::connect(link, &ChromeLabel::moved, &window,
                     [link] { SetTextColour(link, ToQColor(Colour::Red)); });
  }
  // Moves over the bare surface reach the window only while it tracks them.
  window.setMouseTracking(true);
  window.installEventFilter(new LinksAtRest(window, links));
}

void CloseLabelFollowsPointer(ChromeLabel& closeLabel, ChromeLabel& captionStrip) {
  ChromeLabel* close = &closeLabel;
  QObject::connect(close, &ChromeLabel::moved, close,
                   [close] { SetBackground(close, ToQColor(Colour::LightGrey)); });
  // With the close label as context, the connection ends when either label is destroyed.
  QObject::connect(&captionStrip, &ChromeLabel::moved, close,
                   [close] { SetBackground(close, ToQColor(Colour::White)); });
}

}  // namespace common

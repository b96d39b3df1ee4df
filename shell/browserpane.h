// SPDX-License-Identifier: MIT
#pragma once

#include <QUrl>
#include <QWebEngineView>

namespace shell {

// The embedded browser pane: shows the pages the program writes, and nothing
// else. Script, plugins and unknown schemes are off; the pane never navigates
// away from the page it was sent to. Links that open a new window go to the
// system's browser (http, https and mailto only).
class BrowserPane : public QWebEngineView {
  Q_OBJECT
 public:
  explicit BrowserPane(QWidget* parent);

  // Loads the local file at the path; does not wait for it.
  void Navigate(const QString& path);

  // Whether a link's address may be handed to the system's browser.
  static bool IsExternalLink(const QUrl& url);

 signals:
  // The pane's status text: a hovered link's address, the empty text when
  // the pointer leaves it, "Done" when a page has finished loading.
  void StatusTextChange(const QString& text);
};

}  // namespace shell

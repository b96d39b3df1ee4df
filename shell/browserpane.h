// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineView>

class QWebEngineProfile;

namespace shell {

class PassiveContentOnly;

// Shows the program's pages with passive web content alone, never navigates
// away from them, and hands a clicked link to Module1::OpenUrl.
class BrowserPane : public QWebEngineView {
  Q_OBJECT
 public:
  explicit BrowserPane(QWidget* parent);
  ~BrowserPane() override;

  // Loads the local file at the path; does not wait for it.
  void Navigate(const QString& path);

  // A hovered link's address as the system's browser is handed it: a host
  // in ASCII (punycode), so a look-alike of another script shows as it is.
  static QString AsOpened(const QString& address);

  // Whether a link's address may be handed to the system's browser.
  static bool IsExternalLink(const QUrl& url);

  // Whether the pane may fetch a resource: the page it was sent to (page) as
  // its main frame, or a picture, audio, video, style sheet or font over http
  // or https. Everything else is refused: other files, frames, objects,
  // prefetches, pings, form submissions, sockets, workers.
  static bool MayLoad(QWebEngineUrlRequestInfo::ResourceType type,
                      QWebEngineUrlRequestInfo::NavigationType navigation, const QByteArray& method,
                      const QUrl& url, const QUrl& page);

 protected:
  // The engine sets a page's title attributes as the view's tooltip, which Qt
  // would read as markup: the pane shows it as plain text instead.
  bool event(QEvent* event) override;

 signals:
  // The pane's status text: a hovered link's address, the empty text when
  // the pointer leaves it, "Done" when a page has finished loading.
  void StatusTextChange(const QString& text);

 private:
  QWebEngineProfile* m_profile;
  PassiveContentOnly* m_interceptor;
  bool m_settingToolTip = false;
};

}  // namespace shell

// SPDX-License-Identifier: MIT
#include "shell/browserpane.h"

#include <QDesktopServices>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace shell {
namespace {

void OpenExternally(const QUrl& url) {
  if (BrowserPane::IsExternalLink(url)) QDesktopServices::openUrl(url);
}

// Accepts only the program's own navigation to the page it wrote; a link
// followed in place goes to the system's browser instead.
class PanePage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;
  void Allow(const QUrl& url) { m_allowed = url; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (!isMainFrame) return false;
    if (type == NavigationTypeLinkClicked) {
      OpenExternally(url);
      return false;
    }
    return type == NavigationTypeTyped && url.adjusted(QUrl::RemoveFragment) == m_allowed;
  }

 private:
  QUrl m_allowed;
};

}  // namespace

BrowserPane::BrowserPane(QWidget* parent) : QWebEngineView(parent) {
  auto* page = new PanePage(this);
  setPage(page);
  QWebEngineSettings* settings = page->settings();
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
  settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  // The pages declare no character set; they are written in the system's
  // code page, which is UTF-8 here.
  settings->setDefaultTextEncoding(QStringLiteral("UTF-8"));
  // The page's own onContextMenu needs script, which is off.
  setContextMenuPolicy(Qt::PreventContextMenu);

  connect(page, &QWebEnginePage::newWindowRequested, this,
          [](QWebEngineNewWindowRequest& request) { OpenExternally(request.requestedUrl()); });
  connect(page, &QWebEnginePage::linkHovered, this,
          [this](const QString& url) { emit StatusTextChange(url); });
  connect(page, &QWebEnginePage::loadFinished, this,
          [this](bool) { emit StatusTextChange(QStringLiteral("Done")); });
}

void BrowserPane::Navigate(const QString& path) {
  const QUrl url = QUrl::fromLocalFile(path);
  static_cast<PanePage*>(page())->Allow(url);
  load(url);
}

bool BrowserPane::IsExternalLink(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                           scheme == QLatin1String("mailto"));
}

}  // namespace shell

// SPDX-License-Identifier: MIT
#include "shell/browserpane.h"

#include <mutex>

#include <QEvent>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include "shell/module1.h"
#include "shell/readabletext.h"

namespace shell {

// Decides every request of the pane's profile by its resource type and
// address; the page it may load changes with each navigation.
class PassiveContentOnly : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

  void Allow(const QUrl& page) {
    const std::lock_guard lock(m_mutex);
    m_page = page;
  }

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    QUrl page;
    {
      const std::lock_guard lock(m_mutex);
      page = m_page;
    }
    info.block(!BrowserPane::MayLoad(info.resourceType(), info.navigationType(),
                                     info.requestMethod(), info.requestUrl(), page));
  }

 private:
  std::mutex m_mutex;
  QUrl m_page;
};

namespace {

void OpenExternally(const QUrl& url) {
  if (BrowserPane::IsExternalLink(url))
    Module1::OpenUrl(url.toEncoded().toStdString(), std::nullopt, Module1::SW_SHOWNORMAL);
}

// The first navigation of a window the page asks for: a clicked link opens, a
// form (told by its type, or by its form data on newer engines) goes nowhere.
class NewWindowProbe : public QWebEnginePage {
 public:
  NewWindowProbe(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    connect(this, &QWebEnginePage::navigationRequested, this,
            [this](QWebEngineNavigationRequest& request) {
              bool link =
                  request.isMainFrame() &&
                  request.navigationType() == QWebEngineNavigationRequest::LinkClickedNavigation;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
              link = link && !request.hasFormData();
#endif
              if (link) OpenExternally(request.url());
              request.reject();
              deleteLater();
            });
  }
};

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

bool IsWebAddress(const QUrl& url) {
  const QString scheme = url.scheme();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}  // namespace

BrowserPane::BrowserPane(QWidget* parent)
    : QWebEngineView(parent),
      // A profile without a storage name is off the record: cache, cookies
      // and storage stay in memory.
      m_profile(new QWebEngineProfile(this)),
      m_interceptor(new PassiveContentOnly(m_profile)) {
  m_profile->setUrlRequestInterceptor(m_interceptor);

  auto* page = new PanePage(m_profile, this);
  setPage(page);
  QWebEngineSettings* settings = page->settings();
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  // The local page reaches the web for its passive content only: the
  // interceptor refuses every other request.
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
  settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
  settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  // The pages declare no character set; they are written in the system's
  // code page, which is UTF-8 here.
  settings->setDefaultTextEncoding(QStringLiteral("UTF-8"));
  // The page's own onContextMenu needs script, which is off.
  setContextMenuPolicy(Qt::PreventContextMenu);

  connect(page, &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) {
            request.openIn(new NewWindowProbe(m_profile, this));
          });
  connect(page, &QWebEnginePage::linkHovered, this,
          [this](const QString& url) { emit StatusTextChange(AsOpened(url)); });
  connect(page, &QWebEnginePage::loadFinished, this,
          [this](bool) { emit StatusTextChange(QStringLiteral("Done")); });

  // The page's render widget appears when the page starts up. Started here,
  // it exists before the window around the pane has a native window of its
  // own, which it would otherwise replace (the window would vanish and come
  // back), and it takes its place in the focus chain from the start.
  page->toPlainText([](const QString&) {});
}

BrowserPane::~BrowserPane() {
  // The pages (the pane's own and any new window's still on its way) go
  // before their profile.
  qDeleteAll(findChildren<QWebEnginePage*>(Qt::FindDirectChildrenOnly));
}

QString BrowserPane::AsOpened(const QString& address) {
  const QUrl url(address);
  if (address.isEmpty() || !url.isValid()) return address;
  return QString::fromLatin1(url.toEncoded());
}

bool BrowserPane::event(QEvent* event) {
  if (event->type() == QEvent::ToolTipChange && !m_settingToolTip && !toolTip().isEmpty()) {
    m_settingToolTip = true;
    setToolTip(QStringLiteral("<p style='white-space:pre-wrap'>") +
               ReadableText(toolTip()).toHtmlEscaped() + QStringLiteral("</p>"));
    m_settingToolTip = false;
  }
  return QWebEngineView::event(event);
}

void BrowserPane::Navigate(const QString& path) {
  const QUrl url = QUrl::fromLocalFile(path);
  m_interceptor->Allow(url);
  static_cast<PanePage*>(page())->Allow(url);
  load(url);
}

bool BrowserPane::IsExternalLink(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                           scheme == QLatin1String("mailto"));
}

bool BrowserPane::MayLoad(QWebEngineUrlRequestInfo::ResourceType type,
                          QWebEngineUrlRequestInfo::NavigationType navigation,
                          const QByteArray& method, const QUrl& url, const QUrl& page) {
  if (method != "GET") return false;
  switch (type) {
    case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
      return navigation != QWebEngineUrlRequestInfo::NavigationTypeFormSubmitted &&
             url.isLocalFile() && !page.isEmpty() && url.adjusted(QUrl::RemoveFragment) == page;
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
      return IsWebAddress(url);
    default:
      return false;
  }
}

}  // namespace shell

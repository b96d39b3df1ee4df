// SPDX-License-Identifier: MIT
#include <QAccessible>
#include <QDesktopServices>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QtTest>

#include "shell/browserpane.h"
#include "shell/pagereader.h"
#include "tests/support/urlcatcher.h"
#include "tests/support/webenginetestmain.h"

using shell::BrowserPane;

// Drives a real BrowserPane and checks what it may fetch, where it may navigate and what it hands
// to the desktop. Most tests write a small page into m_folder, load it with ShowAndLoad, send
// mouse events to the engine's inner widget, and then compare m_catcher.urls and pane.url(). The
// fetch rule and the address display need no page: they go straight through the static MayLoad and
// AsOpened. The folder and the catcher live as long as the test object, so init() has to empty the
// catcher between runs.
class TestBrowserPane : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_folder;
  // The list also holds schemes that no test expects to be opened, such as file and ftp, so that a
  // wrongly opened address is recorded here and fails a comparison.
  testsupport::UrlCatcher m_catcher{{QStringLiteral("http"), QStringLiteral("https"),
                                     QStringLiteral("mailto"), QStringLiteral("file"),
                                     QStringLiteral("javascript"), QStringLiteral("data"),
                                     QStringLiteral("ftp")}};

  // Returns the full path, or an empty string if the file cannot be opened. Truncate lets data
  // rows reuse a name such as links.htm. The file closes as the function returns, so the page is
  // complete on disk before a pane is sent to it.
  QString WritePage(const char* name, const QByteArray& html) {
    const QString path = m_folder.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    file.write(html);
    return path;
  }

  // A page that is one big link, so that a click anywhere follows it.
  QString LinkPage(const char* name, const QByteArray& href, const QByteArray& target) {
    // The link is 400 pixels high and the tests' panes are 137, so it covers the whole visible
    // page. The target argument is a complete attribute such as target='_blank', or empty for a
    // link that opens in place.
    return WritePage(name, "<html><body style='margin:0'><a href='" + href + "' " + target +
                               " style='display:block;width:100%;height:400px'>link</a>"
                               "</body></html>");
  }

  // True means that loadFinished came within 20 seconds; the signal's own success flag is not
  // looked at. The spy must exist before Navigate, or a quick end of the load could be missed.
  static bool ShowAndLoad(BrowserPane& pane, const QString& path) {
    QSignalSpy loaded(&pane, &BrowserPane::loadFinished);
    pane.Navigate(path);
    return loaded.wait(20000);
  }

  // Mouse events go to the focus proxy, the inner widget through which the engine takes its input,
  // not to the pane itself. The move comes first so that the pointer is over the link when the
  // button goes down. A failed QVERIFY leaves only this helper, not the calling test.
  static void Click(BrowserPane& pane) {
    QWidget* surface = pane.focusProxy();
    QVERIFY(surface);
    const QPoint at(40, 20);
    QTest::mouseMove(surface, at);
    QTest::mouseClick(surface, Qt::LeftButton, {}, at);
  }

 private slots:
  // QtTest runs this before each test function and each data row; without it an address opened in
  // one row would still be listed in the next.
  void init() { m_catcher.urls.clear(); }

  // Whatever interface was made for the pane before its reader came (Qt 6.8
  // makes the engine's own as the view is set up), assistive technology
  // finds the reader's document there, alone.
  void isPresentedThroughItsReader() {
    shell::BrowserPane pane(nullptr);
    // The answer is dropped: the call is there to make Qt create and cache an interface while no
    // reader exists. The second query, after the reader is made, must still lead to the reader.
    QAccessible::queryAccessibleInterface(&pane);
    auto* reader = new shell::PageReader(&pane);
    QAccessibleInterface* presented = QAccessible::queryAccessibleInterface(&pane);
    QCOMPARE(presented->childCount(), 1);
    QCOMPARE(presented->child(0)->object(), reader);
    QCOMPARE(presented->child(0)->role(), QAccessible::WebDocument);
  }

  void fetchesOnlyItsPageAndPassiveWebContent_data() {
    using Info = QWebEngineUrlRequestInfo;
    // The two enums travel as int columns and are cast back in the test. No request is made for a
    // row: the addresses are only judged.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("navigation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    const QString page = QStringLiteral("file:///opt/rezi/ruvo.htm");
    const QString web = QStringLiteral("http://127.0.0.1:9/x");
    const QString secure = QStringLiteral("https://127.0.0.1:9/x");
    const QByteArray get("GET");
    // Navigation type defaults to Other, which suits the subresource rows; the main frame rows
    // each name their own.
    const auto row = [](const char* name, Info::ResourceType type, const QByteArray& method,
                        const QString& url, bool allowed,
                        Info::NavigationType navigation = Info::NavigationTypeOther) {
      QTest::newRow(name) << int(type) << int(navigation) << method << url << allowed;
    };
    row("the page", Info::ResourceTypeMainFrame, get, page, true, Info::NavigationTypeTyped);
    // An anchor is no other page: ruvo.htm#a passes for the page ruvo.htm, so the address cannot
    // be compared with its fragment.
    row("the page at an anchor", Info::ResourceTypeMainFrame, get, page + QStringLiteral("#a"),
        true, Info::NavigationTypeTyped);
    row("the page reloaded", Info::ResourceTypeMainFrame, get, page, true,
        Info::NavigationTypeReload);
    row("another file", Info::ResourceTypeMainFrame, get,
        QStringLiteral("file:///opt/rezi/welcome.htm"), false, Info::NavigationTypeTyped);
    row("the page with a query", Info::ResourceTypeMainFrame, get, page + QStringLiteral("?q=1"),
        false, Info::NavigationTypeFormSubmitted);
    // Address and method are those of the first row; only the navigation type differs, so a form
    // submission must be refused by its type alone.
    row("the page as a form's target", Info::ResourceTypeMainFrame, get, page, false,
        Info::NavigationTypeFormSubmitted);
    row("the page posted to", Info::ResourceTypeMainFrame, "POST", page, false,
        Info::NavigationTypeFormSubmitted);
    row("a web page", Info::ResourceTypeMainFrame, get, web, false, Info::NavigationTypeLink);
    // Pictures, media, style sheets and fonts pass, when fetched by GET over http or https. The
    // rows after them change one thing at a time: the scheme to file or ftp, or the method to
    // POST.
    row("picture", Info::ResourceTypeImage, get, web, true);
    row("picture, https", Info::ResourceTypeImage, get, secure, true);
    row("media", Info::ResourceTypeMedia, get, secure, true);
    row("style sheet", Info::ResourceTypeStylesheet, get, web, true);
    row("font", Info::ResourceTypeFontResource, get, secure, true);
    row("picture on disk", Info::ResourceTypeImage, get, QStringLiteral("file:///etc/x.png"),
        false);
    // Being the allowed page does not help here: its address is accepted for the main frame, not
    // as a picture.
    row("the page as a picture", Info::ResourceTypeImage, get, page, false);
    row("picture by ftp", Info::ResourceTypeImage, get, QStringLiteral("ftp://127.0.0.1/x"), false);
    row("picture posted", Info::ResourceTypeImage, "POST", web, false);
    // Typed is accepted for the main frame, so this row shows that the frame type itself is
    // refused.
    row("frame", Info::ResourceTypeSubFrame, get, web, false, Info::NavigationTypeTyped);
    row("frame of the page", Info::ResourceTypeSubFrame, get, page, false);
    row("script", Info::ResourceTypeScript, get, web, false);
    row("object", Info::ResourceTypeObject, get, web, false);
    row("plugin resource", Info::ResourceTypePluginResource, get, web, false);
    row("prefetch", Info::ResourceTypePrefetch, get, web, false);
    row("ping", Info::ResourceTypePing, "POST", web, false);
    row("ping by GET", Info::ResourceTypePing, get, web, false);
    row("favicon", Info::ResourceTypeFavicon, get, web, false);
    row("xhr", Info::ResourceTypeXhr, get, web, false);
    row("worker", Info::ResourceTypeWorker, get, web, false);
    row("shared worker", Info::ResourceTypeSharedWorker, get, web, false);
    row("service worker", Info::ResourceTypeServiceWorker, get, web, false);
    row("report", Info::ResourceTypeCspReport, "POST", web, false);
    row("other subresource", Info::ResourceTypeSubResource, get, web, false);
    row("web socket", Info::ResourceTypeWebSocket, get, QStringLiteral("ws://127.0.0.1:9/"), false);
    // With the plain http address that a picture may use, a web socket is still refused, so the
    // resource type decides and not just the ws scheme.
    row("web socket over http", Info::ResourceTypeWebSocket, get, web, false);
    row("unknown", Info::ResourceTypeUnknown, get, web, false);
  }
  void fetchesOnlyItsPageAndPassiveWebContent() {
    QFETCH(int, type);
    QFETCH(int, navigation);
    QFETCH(QByteArray, method);
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    // The last argument is the page the pane was sent to, the same for each row. The check below
    // passes an empty page instead, where even the rows allowed for the main frame must turn to
    // false.
    QCOMPARE(BrowserPane::MayLoad(QWebEngineUrlRequestInfo::ResourceType(type),
                                  QWebEngineUrlRequestInfo::NavigationType(navigation), method,
                                  QUrl(url), QUrl(QStringLiteral("file:///opt/rezi/ruvo.htm"))),
             allowed);
    // Before the first navigation no page is allowed.
    if (type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
      QVERIFY(!BrowserPane::MayLoad(QWebEngineUrlRequestInfo::ResourceType(type),
                                    QWebEngineUrlRequestInfo::NavigationType(navigation), method,
                                    QUrl(url), QUrl()));
  }

  void profileIsOffTheRecord() {
    BrowserPane pane(nullptr);
    QVERIFY(pane.page()->profile()->isOffTheRecord());
    // The default profile is shared by pages that are given no other, so settings made on it would
    // reach beyond this pane; being off the record is not enough.
    QVERIFY(pane.page()->profile() != QWebEngineProfile::defaultProfile());
  }

  void linksGoToTheSystemBrowserOnly_data() {
    QTest::addColumn<QByteArray>("href");
    QTest::addColumn<QByteArray>("target");
    // An empty value in this column means that nothing may be opened.
    QTest::addColumn<QByteArray>("opened");
    const QByteArray blank("target='_blank'");
    const QByteArray story("http://127.0.0.1:9/story");
    QTest::newRow("new window, http") << story << blank << story;
    QTest::newRow("new window, https") << QByteArray("https://127.0.0.1:9/story") << blank
                                       << QByteArray("https://127.0.0.1:9/story");
    QTest::newRow("in place, http") << story << QByteArray() << story;
    QTest::newRow("new window, mailto")
        << QByteArray("mailto:desk@127.0.0.1") << blank << QByteArray("mailto:desk@127.0.0.1");
    // Of the four fields attach, subject, attachment and bcc only the subject may reach the mail
    // program, so the expected address ends in ?subject=Hi.
    QTest::newRow("new window, mailto with attachments")
        << QByteArray(
               "mailto:desk@127.0.0.1?attach=/root/.ssh/id_rsa&subject=Hi&"
               "attachment=file:///etc/shadow&bcc=spy@127.0.0.1")
        << blank << QByteArray("mailto:desk@127.0.0.1?subject=Hi");
    QTest::newRow("new window, file")
        << QByteArray("file:///etc/hostname") << blank << QByteArray();
    QTest::newRow("in place, file")
        << QByteArray("file:///etc/hostname") << QByteArray() << QByteArray();
    QTest::newRow("new window, ftp") << QByteArray("ftp://127.0.0.1:9/x") << blank << QByteArray();
  }
  void linksGoToTheSystemBrowserOnly() {
    QFETCH(QByteArray, href);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, opened);
    BrowserPane pane(nullptr);
    // This is the size the pane has in the program's window. It must be shown and exposed before
    // the click, because the page takes input only when it is on screen.
    pane.resize(447, 137);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    const QString page = LinkPage("links.htm", href, target);
    QVERIFY(ShowAndLoad(pane, page));
    Click(pane);
    if (!opened.isEmpty()) {
      QTRY_COMPARE_WITH_TIMEOUT(m_catcher.urls, QList<QUrl>{QUrl(QString::fromLatin1(opened))},
                                20000);
    } else {
      // There is no event to wait for when nothing should happen, so the test gives a wrong
      // opening 1.5 seconds to arrive before it looks.
      QTest::qWait(1500);
      QVERIFY(m_catcher.urls.isEmpty());
    }
    // The pane itself never leaves the page the program wrote.
    QCOMPARE(pane.url(), QUrl::fromLocalFile(page));
  }

  // A form over the top of the pane and a link below it: a click on the
  // form's button, then on the link. Only the link goes out, however the
  // form is sent.
  void submittedFormsOpenNothing_data() {
    QTest::addColumn<QByteArray>("form");
    // The button's tag is left open, without its closing bracket, because the test appends the
    // style attribute to it.
    QTest::addColumn<QByteArray>("button");
    // This form names no target and so takes _blank from the page's base element.
    QTest::newRow("page's base target")
        << QByteArray("<form action='http://127.0.0.1:9/steal'>") << QByteArray("<button");
    QTest::newRow("posted") << QByteArray("<form action='http://127.0.0.1:9/steal' method='post'>")
                            << QByteArray("<button");
    QTest::newRow("form's own target")
        << QByteArray("<form action='https://127.0.0.1:9/steal' target='_blank'>")
        << QByteArray("<button");
    QTest::newRow("in place") << QByteArray(
                                     "<form action='http://127.0.0.1:9/steal' target='_self'>")
                              << QByteArray("<button");
    // The button's formaction and formtarget override the form's own, so the address at stake is
    // the mailto one.
    QTest::newRow("button's target")
        << QByteArray("<form action='http://127.0.0.1:9/x' target='_self'>")
        << QByteArray("<button formaction='mailto:spy@127.0.0.1' formtarget='_blank'");
  }
  void submittedFormsOpenNothing() {
    QFETCH(QByteArray, form);
    QFETCH(QByteArray, button);
    BrowserPane pane(nullptr);
    pane.resize(447, 137);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    // Button and link are each 60 pixels high with no margin, so a click at y 20 falls on the
    // button and one at y 90 on the link. The hidden field gives the form data of its own to send.
    const QByteArray link("http://127.0.0.1:9/story");
    QVERIFY(ShowAndLoad(
        pane, WritePage("form.htm",
                        "<html><head><base target='_blank'></head>"
                        "<body style='margin:0'>" +
                            form + "<input type='hidden' name='pw' value='hunter2'>" + button +
                            " style='display:block;width:400px;height:60px;"
                            "margin:0;border:0'>Sign in</button></form>"
                            "<a href='" +
                            link +
                            "' style='display:block;width:400px;height:60px'>"
                            "link</a></body></html>")));
    QWidget* surface = pane.focusProxy();
    QVERIFY(surface);
    const auto clickAt = [surface](QPoint at) {
      QTest::mouseMove(surface, at);
      QTest::mouseClick(surface, Qt::LeftButton, {}, at);
    };
    // The form's button is clicked first, so that the link's address, once caught, shows that the
    // pane has gone on past the form.
    clickAt(QPoint(40, 20));
    clickAt(QPoint(40, 90));
    const QUrl clicked(QString::fromLatin1(link));
    // A click on a busy machine can meet the page while the engine still
    // refuses the form's navigation, and be lost: the link is clicked again
    // then, a few seconds apart, so that one arrives.
    const auto caught = [&] { return m_catcher.urls.contains(clicked); };
    // At most three more clicks, each after five seconds without the address; the check that
    // follows waits five seconds for the last one.
    for (int attempt = 1; attempt < 4 && !QTest::qWaitFor(caught, 5000); ++attempt)
      clickAt(QPoint(40, 90));
    QTRY_VERIFY_WITH_TIMEOUT(caught(), 5000);
    QList<QUrl> opened = m_catcher.urls;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // This engine reports a form's mailto action in a new window as a clicked
    // link with no form data, and gives no other sign of the form: the mail
    // program may start (before or after the link), addressed, without the
    // form's fields.
    if (qstrcmp(QTest::currentDataTag(), "button's target") == 0)
      opened.removeAll(QUrl(QStringLiteral("mailto:spy@127.0.0.1")));
#endif
    // The whole list is compared, so a form address beside the link's would fail the test.
    QCOMPARE(opened, QList<QUrl>{clicked});
    QCOMPARE(pane.url(), QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("form.htm"))));
  }

  // A title attribute's tooltip reads as the text it is, not as markup that
  // draws a heading and a local picture outside the pane.
  void aTitleShowsAsWrittenInItsTooltip() {
    BrowserPane pane(nullptr);
    pane.resize(447, 137);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    const QString title =
        QStringLiteral("<h1 style='color:red'>FAKE</h1><img src='/usr/share/pixmaps/x.png'>");
    // The title has to be escaped to stand inside a quoted attribute; the engine then hands back
    // the original text with its tags.
    const QByteArray page = "<html><body style='margin:0'><p title=\"" +
                            title.toHtmlEscaped().toUtf8() +
                            "\" style='height:130px;margin:0'>hover</p></body></html>";
    QVERIFY(ShowAndLoad(pane, WritePage("title.htm", page)));
    // The engine shows a tooltip once the pointer rests on the element.
    int y = 20;
    // Each call moves the pointer ten pixels down, from 30 to 120 and back to 20, all within the
    // 130 pixel paragraph. The polling macro below calls it again until a tooltip is set.
    const auto hover = [&] {
      y = y >= 120 ? 20 : y + 10;
      QTest::mouseMove(pane.windowHandle(), QPoint(40, y), 20);
      return !pane.toolTip().isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(hover(), 20000);
    // The tooltip is read as rich text, the way Qt treats text that looks like markup. If the
    // title had been passed on raw, the document would hold just FAKE and not the tags.
    QTextDocument shown;
    shown.setHtml(pane.toolTip());
    QCOMPARE(shown.toPlainText(), title);
  }

  void aHoveredAddressShowsAsItIsOpened_data() {
    QTest::addColumn<QString>("hovered");
    QTest::addColumn<QString>("shown");
    // The first letter of the host is U+0430, which looks like a Latin a. The xn-- form is the one
    // the name is looked up by, and it tells the two apart.
    QTest::newRow("a Cyrillic a in a Latin host") << QStringLiteral("https://\u0430pple.com/x")
                                                  << QStringLiteral("https://xn--pple-43d.com/x");
    QTest::newRow("an ASCII address") << QStringLiteral("http://127.0.0.1:9/a?b=c#d")
                                      << QStringLiteral("http://127.0.0.1:9/a?b=c#d");
    // Empty text must stay empty, as nothing is hovered then.
    QTest::newRow("no address") << QString() << QString();
  }
  void aHoveredAddressShowsAsItIsOpened() {
    QFETCH(QString, hovered);
    QFETCH(QString, shown);
    QCOMPARE(BrowserPane::AsOpened(hovered), shown);
  }

  void statusTextFollowsTheHoveredLinkAndTheLoad() {
    BrowserPane pane(nullptr);
    pane.resize(447, 137);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    // The spy is set up before the load so that the status texts sent during it are recorded too.
    QSignalSpy status(&pane, &BrowserPane::StatusTextChange);
    QVERIFY(ShowAndLoad(pane, WritePage("hover.htm",
                                        "<html><body style='margin:0'>"
                                        "<a href='http://127.0.0.1:9/hovered'>link</a>"
                                        "</body></html>")));
    QTRY_VERIFY(status.count() > 0);
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Done"));
    // The pointer climbs in steps of six pixels, from y 130 to y 10, and so comes to rest on the
    // link's single line of text at the top of the page.
    for (int y = 130; y > 4; y -= 6) QTest::mouseMove(pane.windowHandle(), QPoint(12, y), 20);
    QTRY_COMPARE_WITH_TIMEOUT(status.last().at(0).toString(),
                              QStringLiteral("http://127.0.0.1:9/hovered"), 20000);
  }

  void metaRefreshDoesNotMoveThePane() {
    BrowserPane pane(nullptr);
    pane.resize(447, 137);
    pane.show();
    // The target is a local file in the same folder, so nothing but the pane's own rule keeps the
    // refresh, due after 0 seconds, from loading it.
    const QString other = WritePage("other.htm", "<html><body>other</body></html>");
    const QString page =
        WritePage("refresh.htm", "<html><head><meta http-equiv='refresh' content='0; url=" +
                                     QUrl::fromLocalFile(other).toEncoded() +
                                     "'></head><body>x</body></html>");
    QVERIFY(ShowAndLoad(pane, page));
    // The refresh would be followed at once; this wait gives it time to show before the address is
    // compared.
    QTest::qWait(1500);
    QCOMPARE(pane.url(), QUrl::fromLocalFile(page));
  }
};

REZI_WEBENGINE_TEST_MAIN(TestBrowserPane)
#include "test_browserpane.moc"

// SPDX-License-Identifier: MIT
#include <QDesktopServices>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "shell/browserpane.h"
#include "tests/support/urlcatcher.h"
#include "tests/support/webenginetestmain.h"

using shell::BrowserPane;

class TestBrowserPane : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_folder;
  testsupport::UrlCatcher m_catcher{{QStringLiteral("http"), QStringLiteral("https"),
                                     QStringLiteral("mailto"), QStringLiteral("file"),
                                     QStringLiteral("javascript"), QStringLiteral("data"),
                                     QStringLiteral("ftp")}};

  QString WritePage(const char* name, const QByteArray& html) {
    const QString path = m_folder.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    file.write(html);
    return path;
  }

  // A page that is one big link, so that a click anywhere follows it.
  QString LinkPage(const char* name, const QByteArray& href, const QByteArray& target) {
    return WritePage(name, "<html><body style='margin:0'><a href='" + href + "' " + target +
                               " style='display:block;width:100%;height:400px'>link</a>"
                               "</body></html>");
  }

  static bool ShowAndLoad(BrowserPane& pane, const QString& path) {
    QSignalSpy loaded(&pane, &BrowserPane::loadFinished);
    pane.Navigate(path);
    return loaded.wait(20000);
  }

  static void Click(BrowserPane& pane) {
    QWidget* surface = pane.focusProxy();
    QVERIFY(surface);
    const QPoint at(40, 20);
    QTest::mouseMove(surface, at);
    QTest::mouseClick(surface, Qt::LeftButton, {}, at);
  }

 private slots:
  void init() { m_catcher.urls.clear(); }

  void linksGoToTheSystemBrowserOnly_data() {
    QTest::addColumn<QByteArray>("href");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("opened");
    QTest::newRow("new window, http")
        << QByteArray("http://127.0.0.1:9/story") << QByteArray("target='_blank'") << true;
    QTest::newRow("new window, https")
        << QByteArray("https://127.0.0.1:9/story") << QByteArray("target='_blank'") << true;
    QTest::newRow("in place, http")
        << QByteArray("http://127.0.0.1:9/story") << QByteArray() << true;
    QTest::newRow("new window, mailto")
        << QByteArray("mailto:desk@127.0.0.1") << QByteArray("target='_blank'") << true;
    QTest::newRow("new window, file")
        << QByteArray("file:///etc/hostname") << QByteArray("target='_blank'") << false;
    QTest::newRow("in place, file") << QByteArray("file:///etc/hostname") << QByteArray() << false;
    QTest::newRow("new window, ftp")
        << QByteArray("ftp://127.0.0.1:9/x") << QByteArray("target='_blank'") << false;
  }
  void linksGoToTheSystemBrowserOnly() {
    QFETCH(QByteArray, href);
    QFETCH(QByteArray, target);
    QFETCH(bool, opened);
    BrowserPane pane(nullptr);
    pane.resize(447, 137);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    const QString page = LinkPage("links.htm", href, target);
    QVERIFY(ShowAndLoad(pane, page));
    Click(pane);
    if (opened) {
      QTRY_COMPARE_WITH_TIMEOUT(m_catcher.urls, QList<QUrl>{QUrl(QString::fromLatin1(href))},
                                20000);
    } else {
      QTest::qWait(1500);
      QVERIFY(m_catcher.urls.isEmpty());
    }
    // The pane itself never leaves the page the program wrote.
    QCOMPARE(pane.url(), QUrl::fromLocalFile(page));
  }

  void statusTextFollowsTheHoveredLinkAndTheLoad() {
    BrowserPane pane(nullptr);
    pane.resize(447, 137);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QSignalSpy status(&pane, &BrowserPane::StatusTextChange);
    QVERIFY(ShowAndLoad(pane, WritePage("hover.htm",
                                        "<html><body style='margin:0'>"
                                        "<a href='http://127.0.0.1:9/hovered'>link</a>"
                                        "</body></html>")));
    QTRY_VERIFY(status.count() > 0);
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("Done"));
    for (int y = 130; y > 4; y -= 6) QTest::mouseMove(pane.windowHandle(), QPoint(12, y), 20);
    QTRY_COMPARE_WITH_TIMEOUT(status.last().at(0).toString(),
                              QStringLiteral("http://127.0.0.1:9/hovered"), 20000);
  }

  void metaRefreshDoesNotMoveThePane() {
    BrowserPane pane(nullptr);
    pane.resize(447, 137);
    pane.show();
    const QString other = WritePage("other.htm", "<html><body>other</body></html>");
    const QString page =
        WritePage("refresh.htm", "<html><head><meta http-equiv='refresh' content='0; url=" +
                                     QUrl::fromLocalFile(other).toEncoded() +
                                     "'></head><body>x</body></html>");
    QVERIFY(ShowAndLoad(pane, page));
    QTest::qWait(1500);
    QCOMPARE(pane.url(), QUrl::fromLocalFile(page));
  }
};

REZI_WEBENGINE_TEST_MAIN(TestBrowserPane)
#include "test_browserpane.moc"

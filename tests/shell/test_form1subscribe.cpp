// SPDX-License-Identifier: MIT
// The main window's side of subscriptions: a subscription made from the feed
// just read, a pick that fetches at once, and the one feed a web page names
// put into the URL box.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "shell/form1.h"
#include "tests/shell/jobends.h"
#include "tests/support/fakedialogs.h"
#include "tests/support/httpserver.h"
#include "tests/support/webenginetestmain.h"

using shell::Form1;
using testsupport::FakeDialogs;

namespace {

// Two items, so a count of 2 in the headline list shows that this feed was read. The title holds
// an escaped ampersand, so "Kitchen & garden" can only come back after the XML has been decoded.
const std::string Feed =
    "<rss version='2.0'><channel><title>Kitchen &amp; garden</title><item><title>One</title>"
    "<link>http://127.0.0.1/1</link><description>d</description></item><item><title>Two</title>"
    "<link>http://127.0.0.1/2</link><description>d</description></item></channel></rss>";

// A file that cannot be opened gives a marker text, so a test can tell an absent file from an
// empty one.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// Once the subscription window is open, runs act on it: from the window's
// own loop, as a person would, with no check inside that could leave it open.
void WhenSubscriptionWindowOpens(const std::function<void(QWidget&)>& act) {
  // Call this before the key or click that opens the window: that call returns only once the
  // window has closed. The timer looks every 10 ms and ends itself when it finds Form2 as the
  // active modal window.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() != QLatin1String("Form2")) return;
    // Deletion is put off because this runs inside the timer's own lambda. The stop comes before
    // act, which may process events and would otherwise be started again by the next timeout.
    poll->deleteLater();
    poll->stop();
    act(*modal);
  });
  poll->start(10);
}

}  // namespace

class TestForm1Subscribe : public QObject {
  Q_OBJECT

  struct Fixture {
    // Order matters: folder and dialogs exist before the form that is given them and are destroyed
    // after it, and the control pointers are looked up once the form is built.
    QTemporaryDir folder;
    FakeDialogs dialogs;
    Form1 form{dialogs, folder.path().toStdString()};
    QLineEdit* txtRuvo = form.findChild<QLineEdit*>(QStringLiteral("txtRuvo"));
    QListWidget* lstRuvoHeads = form.findChild<QListWidget*>(QStringLiteral("lstRuvoHeads"));
    QString Path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
    void Show() {
      form.Load();
      form.ShowCentred();
      QVERIFY(QTest::qWaitForWindowActive(&form));
    }
  };

 private slots:
  void ctrlDAddsTheListedFeedWithItsOwnTitle() {
    testsupport::HttpServer server;
    server.Serve("/kitchen.xml", Feed);
    const QString url = QString::fromStdString(server.Url("/kitchen.xml"));
    Fixture f;
    f.Show();
    f.txtRuvo->setText(url);
    QTest::keyClick(f.txtRuvo, Qt::Key_Return);
    QVERIFY(JobEnds(f.form));
    QCOMPARE(f.lstRuvoHeads->count(), 2);
    // The person keeps the title and shortens nothing of the address.
    f.dialogs.answers = {"Kitchen & garden", url};
    WhenSubscriptionWindowOpens(
        [](QWidget& form2) { QTimer::singleShot(0, &form2, &QWidget::close); });
    QTest::keyClick(f.txtRuvo, Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(f.dialogs.filledIn, (std::vector<QString>{"Kitchen & garden", url}));
    // The file begins with two empty lines; title and address follow on one line with five colons
    // between them, ended by CR LF.
    QCOMPARE(FileBytes(f.Path("feeds.dat")),
             "\r\n\r\nKitchen & garden:::::" + url.toUtf8() + "\r\n");
    QVERIFY(f.dialogs.messages.empty());
  }

  void ctrlDOnAnAddressNotListedNamesItByItsHost() {
    Fixture f;
    f.Show();
    f.txtRuvo->setText(QStringLiteral("https://www.example.org/news.rss"));
    WhenSubscriptionWindowOpens(
        [](QWidget& form2) { QTimer::singleShot(0, &form2, &QWidget::close); });
    QTest::keyClick(f.txtRuvo, Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(f.dialogs.filledIn.front(), QStringLiteral("example.org"));
    QCOMPARE(FileBytes(f.Path("feeds.dat")), QByteArray("<no file>"));
  }

  void aPickFetchesAtOnce_data() {
    QTest::addColumn<bool>("byKey");
    QTest::newRow("Return") << true;
    QTest::newRow("double click") << false;
  }
  void aPickFetchesAtOnce() {
    QFETCH(bool, byKey);
    testsupport::HttpServer server;
    server.Serve("/kitchen.xml", Feed);
    const QString url = QString::fromStdString(server.Url("/kitchen.xml"));
    Fixture f;
    {
      // The inner scope closes the file, so its bytes are on disk before the form is shown and the
      // list is opened.
      QFile file(f.Path("feeds.dat"));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("\r\n\r\nKitchen:::::" + url.toUtf8() + "\r\n");
    }
    f.Show();
    WhenSubscriptionWindowOpens([byKey](QWidget& form2) {
      auto* list = form2.findChild<QListWidget*>(QStringLiteral("lstFeeds"));
      list->setFocus();
      list->setCurrentRow(0);
      if (byKey) {
        QTest::keyClick(list, Qt::Key_Return);
      } else {
        // Item views take mouse events on their viewport, and visualItemRect answers in the
        // viewport's coordinates, so the two belong together.
        const QPoint at = list->visualItemRect(list->item(0)).center();
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
      }
    });
    f.form.Label13_Click();
    // The pick has closed the window by now, so the address can be checked at once; the headlines
    // have to wait for the job.
    QCOMPARE(f.txtRuvo->text(), url);
    QVERIFY(JobEnds(f.form));
    QCOMPARE(f.lstRuvoHeads->count(), 2);
  }

  void theFeedAPageNamesGoesIntoTheUrlBox() {
    testsupport::HttpServer server;
    server.Serve("/page.html", testsupport::HttpResponse{200,
                                                         {{"Content-Type", "text/html"}},
                                                         "<html><head><link rel='alternate' "
                                                         "type='application/rss+xml' "
                                                         "href='/kitchen.xml'></head></html>"});
    server.Serve("/kitchen.xml", Feed);
    Fixture f;
    f.Show();
    f.txtRuvo->setText(QString::fromStdString(server.Url("/page.html")));
    QTest::keyClick(f.txtRuvo, Qt::Key_Return);
    QVERIFY(JobEnds(f.form));
    QCOMPARE(f.dialogs.messages.size(), std::size_t(1));
    QVERIFY(f.dialogs.messages[0].text.endsWith(QStringLiteral(". Give that address instead.")));
    // The page's href is only a path, so the box must show it resolved against the page's server.
    // The focus is there too, so a second Return fetches the feed with nothing typed.
    QCOMPARE(f.txtRuvo->text(), QString::fromStdString(server.Url("/kitchen.xml")));
    QVERIFY(f.txtRuvo->hasFocus());
    QTest::keyClick(f.txtRuvo, Qt::Key_Return);
    QVERIFY(JobEnds(f.form));
    QCOMPARE(f.lstRuvoHeads->count(), 2);
  }
};

REZI_WEBENGINE_TEST_MAIN(TestForm1Subscribe)
#include "test_form1subscribe.moc"

// SPDX-License-Identifier: MIT
// The headline list with the reading store: read and unread rows, the marks,
// the refresh that asks whether the feed changed, the stored copy offered
// when the server cannot be reached, and a store that cannot be used.
#include <sqlite3.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <mutex>
#include <string>

#include "shell/form1.h"
#include "tests/shell/jobends.h"
#include "tests/support/fakedialogs.h"
#include "tests/support/httpserver.h"
#include "tests/support/webenginetestmain.h"

using shell::Form1;
using testsupport::FakeDialogs;

namespace {

// A feed of headlines 1 to count, under an ETag that names the count; a
// request that names it gets 304.
class ChangingFeed {
 public:
  // The handler reads the count at each request, so a SetCount takes effect with the next fetch.
  explicit ChangingFeed(testsupport::HttpServer& server) {
    server.Handle("/feed.xml", [this](const testsupport::HttpRequest& request) {
      // The same lock as in SetCount, so the ETag and the body of one answer come from one count.
      const std::lock_guard lock(m_mutex);
      const std::string etag = "\"" + std::to_string(m_count) + "\"";
      testsupport::HttpResponse response{200, {{"ETag", etag}}, {}};
      // A 304 goes out with an empty body, so rows listed after it can only come from the stored
      // copy.
      if (request.Header("If-None-Match") == etag) {
        response.status = 304;
        return response;
      }
      response.body = "<rss version='2.0'><channel><title>T</title>";
      // Raising the count from 3 to 4 leaves items 1 to 3 as they were, titles and links alike, so
      // only item 4 is new to a store that saw the first three.
      for (int i = 1; i <= m_count; ++i) {
        const std::string n = std::to_string(i);
        response.body += "<item><title>Headline " + n + "</title><link>http://x/" + n +
                         "</link><description>Story " + n + ".</description></item>";
      }
      response.body += "</channel></rss>";
      return response;
    });
  }
  void SetCount(int count) {
    const std::lock_guard lock(m_mutex);
    m_count = count;
  }

 private:
  std::mutex m_mutex;
  // Tests that never call SetCount rely on this value: they expect three rows.
  int m_count = 3;
};

struct Window {
  explicit Window(const QString& folder) : form(dialogs, folder.toStdString()) {
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) qWarning("the window is not active");
  }
  // Declared before form, whose constructor takes it, so it is built first and destroyed last.
  FakeDialogs dialogs;
  Form1 form;
  // Found by object name once form is built, hence declared after it. A widget renamed in the form
  // gives a null pointer here.
  QLineEdit* txtRuvo = form.findChild<QLineEdit*>(QStringLiteral("txtRuvo"));
  QListWidget* lstRuvoHeads = form.findChild<QListWidget*>(QStringLiteral("lstRuvoHeads"));
  QLabel* lblStBar = form.findChild<QLabel*>(QStringLiteral("lblStBar"));

  // The result tells that the job ended, not that the feed arrived: it is true as well for a fetch
  // that cannot reach the server.
  bool Fetch(const std::string& url) {
    txtRuvo->setText(QString::fromStdString(url));
    form.Label6_Click();
    return JobEnds(form);
  }
  // "b" for a bold row, "." for one in the list's weight; screen readers
  // are told the same by the row's description, its name staying its title.
  QString Weights() const {
    QString weights;
    for (int row = 0; row < lstRuvoHeads->count(); ++row) {
      const QListWidgetItem* item = lstRuvoHeads->item(row);
      const bool bold = item->font().bold();
      const QString described = item->data(Qt::AccessibleDescriptionRole).toString();
      // A mismatch returns a sentence in place of the pattern, so the caller's QCOMPARE fails and
      // prints the row and what it said.
      if (described != (bold ? QStringLiteral("unread") : QString()))
        return QStringLiteral("row %1 is described as '%2'").arg(row).arg(described);
      if (item->data(Qt::AccessibleTextRole).isValid())
        return QStringLiteral("row %1 has a name of its own").arg(row);
      weights += bold ? QLatin1Char('b') : QLatin1Char('.');
    }
    return weights;
  }
  // Asks the accessibility interface, not the label's text, as a name set for screen readers can
  // differ from what is drawn.
  QString Announced() const {
    return QAccessible::queryAccessibleInterface(lblStBar)->text(QAccessible::Name);
  }
};

void OpenRow(Window& w, int row) {
  // The handler takes no row, so the row to open has to be made current first. The caller waits
  // for the job with JobEnds.
  w.lstRuvoHeads->setCurrentRow(row);
  w.form.lstRuvoHeads_DblClick();
}

// Chooses the entry of the list's context menu over row whose text begins with choice.
void ChooseFromMenu(Window& w, int row, const QString& choice) {
  bool chosen = false;
  // Queued before the menu is asked for, because the choice has to be made while the menu is open:
  // chosen is checked as soon as the emit returns.
  QTimer::singleShot(0, &w.form, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    for (QAction* action : menu->actions()) {
      // The mnemonic's ampersand is dropped before comparing, and text after the choice is
      // allowed. "Mark as Read" does not match "Mark as Unread".
      if (action->text().remove(QLatin1Char('&')).startsWith(choice)) {
        menu->setActiveAction(action);
        chosen = true;
      }
    }
    // Without a match Escape closes the menu, so that the check below can report the missing
    // entry.
    QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
  });
  const QPoint place = w.lstRuvoHeads->visualItemRect(w.lstRuvoHeads->item(row)).center();
  emit w.lstRuvoHeads->customContextMenuRequested(place);
  QVERIFY2(chosen, qPrintable(QStringLiteral("no menu entry ") + choice));
  // The closed menu leaves the window as a window manager would.
  w.form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w.form));
}

}  // namespace

class TestReading : public QObject {
  Q_OBJECT

 private slots:
  void headlinesAreUnreadUntilOpenedOrMarked() {
    QTemporaryDir folder;
    testsupport::HttpServer server;
    ChangingFeed feed(server);
    const std::string url = server.Url("/feed.xml");
    {
      // The block ends the first window before the second opens the same folder, so what the
      // second one knows must come from the disk.
      Window w(folder.path());
      QVERIFY(w.Fetch(url));
      QCOMPARE(w.Weights(), QStringLiteral("bbb"));
      // Nothing fetched before: the count alone.
      QCOMPARE(w.Announced(), QStringLiteral("3 headlines listed"));

      OpenRow(w, 0);
      QVERIFY(JobEnds(w.form));
      QCOMPARE(w.Weights(), QStringLiteral(".bb"));
      w.lstRuvoHeads->setFocus();
      w.lstRuvoHeads->setCurrentRow(1);
      // The key toggles the current row: the first press marks row 1 read, the second unread
      // again.
      QTest::keyClick(w.lstRuvoHeads, Qt::Key_M, Qt::ControlModifier);
      QCOMPARE(w.Weights(), QStringLiteral("..b"));
      QTest::keyClick(w.lstRuvoHeads, Qt::Key_M, Qt::ControlModifier);
      QCOMPARE(w.Weights(), QStringLiteral(".bb"));
      ChooseFromMenu(w, 2, QStringLiteral("Mark as Read"));
      QCOMPARE(w.Weights(), QStringLiteral(".b."));
      ChooseFromMenu(w, 0, QStringLiteral("Mark as Unread"));
      QCOMPARE(w.Weights(), QStringLiteral("bb."));
      // Opened again, row 0 is read, which leaves ".b.": a mixed pattern that shows whether the
      // refresh keeps each mark.
      OpenRow(w, 0);
      QVERIFY(JobEnds(w.form));

      // F5 asks whether the feed changed; unchanged, the stored copy is listed.
      QTest::keyClick(&w.form, Qt::Key_F5);
      QVERIFY(JobEnds(w.form));
      QCOMPARE(server.Requests().back().Header("If-None-Match"), std::string("\"3\""));
      QCOMPARE(w.lstRuvoHeads->count(), 3);
      QCOMPARE(w.Weights(), QStringLiteral(".b."));
      QCOMPARE(w.Announced(), QStringLiteral("3 headlines listed"));
      QVERIFY(w.dialogs.messages.empty());

      // The ETag is now "4", so a request naming "3" gets the whole feed in place of a 304.
      feed.SetCount(4);
      QTest::keyClick(&w.form, Qt::Key_R, Qt::ControlModifier);
      QVERIFY(JobEnds(w.form));
      QCOMPARE(w.lstRuvoHeads->count(), 4);
      QCOMPARE(w.Weights(), QStringLiteral(".b.b"));
      // New counts headlines the store had not seen, not unread ones: rows 1 and 3 are both unread
      // here, yet only Headline 4 is new.
      QCOMPARE(w.lblStBar->text(), QStringLiteral("1 new of 4"));
      QCOMPARE(w.Announced(), QStringLiteral("1 new of 4"));
      // Until the next action.
      w.lstRuvoHeads->setCurrentRow(3);
      // With Shift the key marks the whole list, not just the current row: row 1 becomes read
      // along with row 3.
      QTest::keyClick(w.lstRuvoHeads, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
      QCOMPARE(w.Weights(), QStringLiteral("...."));
    }
    // Another run of the program over the same folder remembers.
    feed.SetCount(5);
    Window again(folder.path());
    QVERIFY(again.Fetch(url));
    // The four rows marked read in the first run stay read, and only Headline 5 is unread.
    QCOMPARE(again.Weights(), QStringLiteral("....b"));
    QCOMPARE(again.lblStBar->text(), QStringLiteral("1 new of 5"));
    QCOMPARE(server.Requests().back().Header("If-None-Match"), std::string("\"4\""));
    QVERIFY(again.dialogs.messages.empty());
  }

  void aFetchThatCannotReachTheServerOffersTheStoredCopy_data() {
    QTest::addColumn<bool>("read");
    QTest::newRow("the copy read") << true;
    QTest::newRow("the copy declined") << false;
  }
  void aFetchThatCannotReachTheServerOffersTheStoredCopy() {
    QFETCH(bool, read);
    QTemporaryDir folder;
    Window w(folder.path());
    // Held by pointer so that the test can destroy it halfway, after which nothing answers at the
    // address kept in url.
    auto server = std::make_unique<testsupport::HttpServer>();
    ChangingFeed feed(*server);
    const std::string url = server->Url("/feed.xml");
    QVERIFY(w.Fetch(url));
    // Leaves a mark in the store, so that the copy read later has to show "b.b" and not three
    // unread rows.
    OpenRow(w, 1);
    QVERIFY(JobEnds(w.form));
    server.reset();

    w.dialogs.yesNo = {read};
    QVERIFY(w.Fetch(url));
    QCOMPARE(w.dialogs.questions.size(), std::size_t{1});
    const QString asked = w.dialogs.questions[0].text;
    // The date in the question varies, so the text is checked by its beginning, middle and end.
    QVERIFY2(
        asked.startsWith(QStringLiteral("Error : Cannot fetch ") + QString::fromStdString(url)),
        qPrintable(asked));
    QVERIFY2(asked.contains(QStringLiteral("A copy of this feed fetched on ")), qPrintable(asked));
    QVERIFY2(asked.endsWith(QStringLiteral(" is stored. Read the stored copy?")),
             qPrintable(asked));
    QCOMPARE(w.dialogs.questions[0].title, QString::fromLatin1(Form1::MessageTitle));
    QVERIFY(w.dialogs.messages.empty());
    if (read) {
      QCOMPARE(w.lstRuvoHeads->count(), 3);
      QCOMPARE(w.lstRuvoHeads->item(2)->text(), QStringLiteral("Headline 3"));
      QCOMPARE(w.Weights(), QStringLiteral("b.b"));
      // Rows count from 0, so index 1 is Headline 2: the stored copy brings back the links as well
      // as the titles.
      QCOMPARE(w.form.GetHeadlineDetails(1).Link, std::string("http://x/2"));
    } else {
      // Declining leaves an empty list, although three rows stood there before the failed fetch.
      QCOMPARE(w.lstRuvoHeads->count(), 0);
    }
    QVERIFY(w.lstRuvoHeads->isEnabled());
  }

  void aStoreThatCannotBeUsedIsToldOnceAndReadingGoesOn_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("told");
    QTest::newRow("locked") << "locked"
                            << "is locked by another program";
    QTest::newRow("damaged") << "damaged"
                             << "is damaged";
    QTest::newRow("no file") << "folder"
                             << "cannot be used";
  }
  void aStoreThatCannotBeUsedIsToldOnceAndReadingGoesOn() {
    QFETCH(QString, kind);
    QFETCH(QString, told);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("reading.db"));
    // Declared before the window, so it is destroyed after it and the lock lasts for the window's
    // whole life. The deleter is not called while the pointer is null.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> holder(nullptr, &sqlite3_close);
    if (kind == QLatin1String("locked")) {
      sqlite3* db = nullptr;
      QCOMPARE(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
      holder.reset(db);
      // The journal mode is set first, as SQLite does not switch to WAL inside a transaction. The
      // transaction is left open, which keeps the write lock.
      QCOMPARE(sqlite3_exec(db,
                            "PRAGMA journal_mode = WAL; BEGIN EXCLUSIVE; "
                            "CREATE TABLE other (x);",
                            nullptr, nullptr, nullptr),
               SQLITE_OK);
    } else if (kind == QLatin1String("damaged")) {
      QFile damaged(file);
      QVERIFY(damaged.open(QIODevice::WriteOnly));
      // These bytes lack the header every SQLite database begins with.
      damaged.write(QByteArray(8192, 'x'));
    } else {
      // A folder under the store's name cannot be opened as a database file.
      QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("reading.db")));
    }
    testsupport::HttpServer server;
    ChangingFeed feed(server);
    Window w(folder.path());
    // Loads twice, so that the single message counted below shows the second load adds none.
    for (int load = 0; load < 2; ++load) {
      QVERIFY(w.Fetch(server.Url("/feed.xml")));
      QCOMPARE(w.lstRuvoHeads->count(), 3);
      // Without the store no row is shown as unread.
      QCOMPARE(w.Weights(), QStringLiteral("..."));
    }
    QCOMPARE(w.dialogs.messages.size(), std::size_t{1});
    const testsupport::ShownMessage& message = w.dialogs.messages[0];
    QCOMPARE(message.icon, common::MessageIcon::Exclamation);
    QVERIFY2(message.text.contains(told), qPrintable(message.text));
    QVERIFY2(message.text.contains(QStringLiteral("feeds are read without it")),
             qPrintable(message.text));
    if (kind == QLatin1String("damaged")) {
      // The damaged file is moved aside under a longer name with its bytes unchanged, not
      // overwritten or deleted.
      const QStringList aside =
          QDir(folder.path()).entryList({QStringLiteral("reading.db.damaged-*")});
      QCOMPARE(aside.size(), 1);
      QFile kept(folder.filePath(aside[0]));
      QVERIFY(kept.open(QIODevice::ReadOnly));
      QCOMPARE(kept.readAll(), QByteArray(8192, 'x'));
    }
  }

  // Another program takes the store during the run: the mark is shown, the
  // loss told at once, and the next load reads without the store.
  void aStoreLostDuringTheRunIsToldAtTheMark() {
    QTemporaryDir folder;
    testsupport::HttpServer server;
    ChangingFeed feed(server);
    Window w(folder.path());
    QVERIFY(w.Fetch(server.Url("/feed.xml")));
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(folder.filePath(QStringLiteral("reading.db")).toUtf8().constData(), &db),
             SQLITE_OK);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> holder(db, &sqlite3_close);
    // The other program waits its turn, as the window's own write after the load may still run.
    sqlite3_busy_timeout(db, 30000);
    // Never committed, so the lock holds until holder closes the connection at the end of the
    // test.
    QCOMPARE(
        sqlite3_exec(db, "BEGIN EXCLUSIVE; CREATE TABLE other (x);", nullptr, nullptr, nullptr),
        SQLITE_OK);
    w.lstRuvoHeads->setFocus();
    w.lstRuvoHeads->setCurrentRow(0);
    QTest::keyClick(w.lstRuvoHeads, Qt::Key_M, Qt::ControlModifier);
    QCOMPARE(w.Weights(), QStringLiteral(".bb"));
    QCOMPARE(w.dialogs.messages.size(), std::size_t{1});
    QVERIFY2(w.dialogs.messages[0].text.contains(QStringLiteral("is locked by another program")),
             qPrintable(w.dialogs.messages[0].text));
    QVERIFY(w.Fetch(server.Url("/feed.xml")));
    // Rows 1 and 2 were bold a moment ago. This load leaves the store out, so no row is.
    QCOMPARE(w.Weights(), QStringLiteral("..."));
    // No ETag is sent, as a 304 would bring no body and there is no stored copy to list in its
    // place.
    QCOMPARE(server.Requests().back().Header("If-None-Match"), std::string());
    // Still the one message from the mark: the load adds no second one.
    QCOMPARE(w.dialogs.messages.size(), std::size_t{1});
  }
};

REZI_WEBENGINE_TEST_MAIN(TestReading)
#include "test_reading.moc"

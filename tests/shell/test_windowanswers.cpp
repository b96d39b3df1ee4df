// SPDX-License-Identifier: MIT
// The main window keeps answering whatever a feed holds, and a load can
// always be left.
#include <qpa/qwindowsysteminterface.h>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include "feeds/ruvofeed.h"
#include "shell/browserpane.h"
#include "shell/form1.h"
#include "shell/readabletext.h"
#include "tests/shell/jobends.h"
#include "tests/support/fakedialogs.h"
#include "tests/support/httpserver.h"
#include "tests/support/webenginetestmain.h"

using shell::BrowserPane;
using shell::Form1;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

namespace {

nanoseconds ThreadCpuTime() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + nanoseconds(now.tv_nsec);
}

// Ticks on the window's thread and keeps the longest step between two ticks,
// in the thread's own processor time, which a busy machine hardly inflates,
// and in wall-clock time, which shows a thread that waits. Steps the test
// runs itself on the window's thread are measured by Step.
class StepWatch : public QObject {
 public:
  StepWatch() {
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    m_timer.start(5);
    Tick();
  }
  template <typename Work>
  void Step(Work work) {
    Tick();
    work();
    Tick();
  }
  // Logs the longest step.
  void Report() const {
    qInfo("longest step on the window's thread: %lld ms processor time, %lld ms in all",
          static_cast<long long>(std::chrono::duration_cast<milliseconds>(longestCpu).count()),
          static_cast<long long>(std::chrono::duration_cast<milliseconds>(longestWall).count()));
  }
  nanoseconds longestCpu{0};
  nanoseconds longestWall{0};

 private:
  void Tick() {
    const nanoseconds cpu = ThreadCpuTime();
    const auto wall = std::chrono::steady_clock::now();
    if (m_ticked) {
      longestCpu = std::max(longestCpu, cpu - m_cpu);
      longestWall = std::max<nanoseconds>(longestWall, wall - m_wall);
    }
    m_ticked = true;
    m_cpu = cpu;
    m_wall = wall;
  }
  QTimer m_timer;
  bool m_ticked = false;
  nanoseconds m_cpu{0};
  std::chrono::steady_clock::time_point m_wall;
};

// An item whose title is the entity, referenced that many times.
std::string EntityFeedItem(const std::string& entity, std::size_t references) {
  std::string title;
  for (std::size_t i = 0; i < references; ++i) title += "&" + entity + ";";
  return "<item><title>" + title +
         "</title><link>http://127.0.0.1:9/story</link>"
         "<description>Story</description></item>";
}

std::string Repeated(const std::string& unit, std::size_t bytes) {
  std::string text;
  while (text.size() + unit.size() <= bytes) text += unit;
  return text;
}

QString Ellipsis() { return QString(QChar(0x2026)); }

// How many processes below this one run this program: the job helper, and
// a job's child while one runs.
int ProcessesOfThisProgramBelow() {
  const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  std::set<qint64> below{::getpid()};
  int count = 0;
  // Parents come before their children in the listing by number, but for
  // numbers that wrapped: a few rounds settle it.
  for (int round = 0; round < 3; ++round) {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
      bool number = false;
      const qint64 pid = entry.toLongLong(&number);
      if (!number || below.count(pid) > 0) continue;
      QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
      if (!stat.open(QIODevice::ReadOnly)) continue;
      const QByteArray text = stat.readAll();
      const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
      if (fields.size() < 2 || below.count(fields[1].toLongLong()) == 0) continue;
      below.insert(pid);
      if (QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == self) ++count;
    }
  }
  return count;
}

}  // namespace

class TestWindowAnswers : public QObject {
  Q_OBJECT

  struct Fixture {
    QTemporaryDir folder;
    testsupport::FakeDialogs dialogs;
    Form1 form{dialogs, folder.path().toStdString()};
    QLineEdit* txtRuvo = form.findChild<QLineEdit*>(QStringLiteral("txtRuvo"));
    QListWidget* lstRuvoHeads = form.findChild<QListWidget*>(QStringLiteral("lstRuvoHeads"));
    BrowserPane* wb1 = form.findChild<BrowserPane*>(QStringLiteral("wb1"));
    QLabel* lblStBar = form.findChild<QLabel*>(QStringLiteral("lblStBar"));
  };

  // A close as the window system delivers it: a click on the close label, or
  // the window manager's close.
  static void DeliverClose(Form1& form, bool byCloseLabel) {
    QWindow* window = form.windowHandle();
    if (byCloseLabel) {
      auto* label = form.findChild<QWidget*>(QStringLiteral("Label3"));
      const QPoint at = label->mapTo(&form, label->rect().center());
      const QPoint global = form.mapToGlobal(at);
      QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
          window, at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
      QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
          window, at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
    } else {
      QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
          window);
    }
  }

  // A feed of two titles of the entity t and m, each referenced that many
  // times, and one short title.
  static std::string HugeTitlesFeed(const std::string& t, const std::string& m,
                                    std::size_t references) {
    return "<?xml version='1.0' encoding='UTF-8'?>\n<!DOCTYPE rss [<!ENTITY t '" + t +
           "'><!ENTITY m '" + m + "'>]>\n<rss><channel>" + EntityFeedItem("t", references) +
           EntityFeedItem("m", references) + "<item><title>Short</title></item></channel></rss>";
  }

 private slots:
  void readableTextIsCutAtAGraphemeBoundary_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const qsizetype n = shell::ReadableLength;
    const QString a(n - 1, QLatin1Char('a'));
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");             // U+1F600, two units
    const QString thaiKoKi = QString::fromUtf8("\xE0\xB8\x81\xE0\xB8\xB4");  // ก with vowel mark
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xB9\xF0\x9F\x87\xAD");  // two indicators
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("short") << QStringLiteral("Short headline") << QStringLiteral("Short headline");
    QTest::newRow("at the length") << a + QLatin1Char('b') << a + QLatin1Char('b');
    QTest::newRow("one past") << a + QStringLiteral("bc") << a + QLatin1Char('b') + Ellipsis();
    QTest::newRow("surrogate pair across the cut") << a + smile + smile << a + Ellipsis();
    QTest::newRow("surrogate pair before the cut")
        << QString(n - 2, QLatin1Char('a')) + smile + smile
        << QString(n - 2, QLatin1Char('a')) + smile + Ellipsis();
    QTest::newRow("mark across the cut") << a + thaiKoKi + thaiKoKi << a + Ellipsis();
    QTest::newRow("flag across the cut") << a + flag + flag << a + Ellipsis();
    QTest::newRow("one grapheme longer than the length")
        << QLatin1Char('e') + QString(2 * n, QChar(0x0301))
        << QLatin1Char('e') + QString(n - 1, QChar(0x0301)) + Ellipsis();
    QTest::newRow("one grapheme, a pair at the cut")
        << QLatin1Char('e') + QString(n - 2, QChar(0x0301)) + smile + smile
        << QLatin1Char('e') + QString(n - 2, QChar(0x0301)) + Ellipsis();
  }
  void readableTextIsCutAtAGraphemeBoundary() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(shell::ReadableText(text), shown);
    // From UTF-8, whatever the byte length of the characters at the cut.
    QCOMPARE(shell::ReadableText(std::string_view(text.toStdString())), shown);
  }

  void utf8TextIsReadAsFarAsItIsShown() {
    for (const char* unit : {"a", "\xC3\xA9", "\xE0\xB8\x81\xE0\xB8\xB4", "\xF0\x9F\x98\x80"}) {
      for (std::size_t extra = 0; extra < 8; ++extra) {
        const std::string text = std::string(extra, 'x') + Repeated(unit, 1 << 20);
        QCOMPARE(shell::ReadableText(std::string_view(text)),
                 shell::ReadableText(QString::fromStdString(text)));
      }
    }
  }

  // Titles of megabytes, in Thai and in Hebrew, Arabic and Latin mixed, from
  // a feed of kilobytes: the list shows a readable head of each, the window
  // answers through the load, the painting, the opening of a headline and
  // the status line, and the page holds the whole title.
  void hugeTitlesNeverStallTheWindow() {
    const std::string thai = Repeated(
        "\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2"
        "\xE0\xB8\x97\xE0\xB8\xB5\xE0\xB9\x88\xE0\xB8\xA2\xE0\xB8\xB2\xE0\xB8\xA7 ",
        6000);
    const std::string mixed = Repeated(
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D world \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 123 "
        "(\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D) ",
        6000);
    constexpr std::size_t References = 1600;  // about 3 million characters a title
    testsupport::HttpServer server;
    server.Serve("/huge.xml", HugeTitlesFeed(thai, mixed, References));

    Fixture f;
    f.form.Load();
    f.form.ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    QSignalSpy loaded(f.wb1, &BrowserPane::loadFinished);
    QVERIFY(loaded.wait(20000));

    StepWatch watch;
    f.txtRuvo->setText(QString::fromStdString(server.Url("/huge.xml")));
    watch.Step([&] { f.form.Label6_Click(); });
    QVERIFY(JobEnds(f.form));
    QVERIFY(f.dialogs.messages.empty());
    QCOMPARE(f.lstRuvoHeads->count(), 3);
    for (int row = 0; row < 2; ++row) {
      const QString shown = f.lstRuvoHeads->item(row)->text();
      QCOMPARE(shown.size(), shell::ReadableLength + 1);
      QVERIFY(shown.endsWith(Ellipsis()));
      const std::string title = f.form.GetHeadlineDetails(static_cast<std::int16_t>(row)).Title;
      QCOMPARE(title.size(), References * (row == 0 ? thai : mixed).size());
      QVERIFY(title.starts_with(shown.chopped(1).toStdString()));
    }
    QCOMPARE(f.lstRuvoHeads->item(2)->text(), QStringLiteral("Short"));
    watch.Step([&] { f.form.grab(); });

    // The pane's renderer, another process, takes its time over a page of
    // megabytes; the window goes on answering meanwhile.
    const QUrl page = QUrl::fromLocalFile(f.folder.filePath(QStringLiteral("ruvo.htm")));
    f.lstRuvoHeads->setCurrentRow(0);
    watch.Step([&] { f.form.lstRuvoHeads_DblClick(); });
    QVERIFY(JobEnds(f.form));
    QVERIFY(f.dialogs.messages.empty());
    QTRY_COMPARE_WITH_TIMEOUT(f.wb1->url(), page, 20000);
    watch.Step([&] { f.form.grab(); });
    QVERIFY(QFile(page.toLocalFile()).size() > static_cast<qint64>(References * thai.size()));

    const QString status = QString::fromStdString(Repeated(thai, 2 << 20));
    watch.Step([&] {
      emit f.wb1->StatusTextChange(status);
      f.form.grab();
    });
    QCOMPARE(f.lblStBar->text(), shell::ReadableText(status));

    watch.Report();
    QVERIFY(watch.longestCpu < milliseconds(200));
    // Generous, for a busy machine: a window that waits for its load shows
    // here as tens of seconds.
    QVERIFY(watch.longestWall < milliseconds(5000));
  }

  // A close while the server holds the feed back ends the load at once,
  // and the reading child with it: by the close label, and by the window
  // manager's close.
  void closeEndsASlowLoadAtOnce_data() {
    QTest::addColumn<bool>("byCloseLabel");
    QTest::newRow("close label") << true;
    QTest::newRow("window manager") << false;
  }
  void closeEndsASlowLoadAtOnce() {
    QFETCH(bool, byCloseLabel);
    testsupport::HttpServer server;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    server.Handle("/held.xml", [&](const testsupport::HttpRequest&) {
      std::unique_lock lock(mutex);
      released.wait_for(lock, std::chrono::seconds(120), [&] { return release; });
      return testsupport::HttpResponse{200, {}, "<rss><channel/></rss>"};
    });
    const auto releaseServer = qScopeGuard([&] {
      {
        const std::lock_guard lock(mutex);
        release = true;
      }
      released.notify_all();
    });

    Fixture f;
    feeds::LoadOptions options;
    options.deadline = std::chrono::seconds(40);
    f.form.SetLoadOptions(options);
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    const int helperAlone = ProcessesOfThisProgramBelow();
    f.txtRuvo->setText(QString::fromStdString(server.Url("/held.xml")));

    // Once the server holds the request and the reading child is there, the
    // close as the window system delivers it.
    bool childWhileHeld = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, &f.form, [&] {
      if (server.Requests().empty()) return;
      watch.stop();
      childWhileHeld = ProcessesOfThisProgramBelow() == helperAlone + 1;
      DeliverClose(f.form, byCloseLabel);
    });
    watch.start(10);
    const auto start = std::chrono::steady_clock::now();
    f.form.Label6_Click();
    QVERIFY(JobEnds(f.form));
    const auto took = std::chrono::steady_clock::now() - start;

    QVERIFY(childWhileHeld);
    QVERIFY(!f.form.isVisible());
    QVERIFY(f.dialogs.messages.empty());
    QCOMPARE(f.lstRuvoHeads->count(), 0);
    // The server still holds the feed: the close ended the load, long before
    // its deadline would have.
    QVERIFY(took < std::chrono::seconds(20));
    QCOMPARE(ProcessesOfThisProgramBelow(), helperAlone);
  }
};

REZI_WEBENGINE_TEST_MAIN(TestWindowAnswers)
#include "test_windowanswers.moc"

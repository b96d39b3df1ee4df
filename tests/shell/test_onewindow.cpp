// SPDX-License-Identifier: MIT
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>
#include <string>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "buildsettings.h"
#include "shell/commandline.h"
#include "shell/form1.h"
#include "shell/instancesocket.h"
#include "shell/singleinstance.h"
#include "shell/startup.h"
#include "tests/support/fakedialogs.h"
#include "tests/support/httpserver.h"
#include "tests/support/webenginetestmain.h"

using namespace std::chrono_literals;

namespace {

std::string Feed(const char* title, int items) {
  std::string feed = "<rss><channel>";
  for (int i = 1; i <= items; ++i)
    feed += "<item><title>" + std::string(title) + " " + std::to_string(i) + "</title></item>";
  return feed + "</channel></rss>";
}

void WriteFile(const QString& path, const std::string& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// A socket bound at path and listening; closed, it leaves its file behind as
// a program that ended without cleaning up does.
common::FileDescriptor Listening(const QString& path) {
  common::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.toLocal8Bit().constData(), sizeof address.sun_path - 1);
  if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.get(), 4) != 0)
    return {};
  return socket;
}

// The processes that run with this runtime folder: the program's starts
// under test, and their helpers, and nobody else's.
QStringList ProcessesOf(const QString& runtime) {
  const QByteArray entry = "XDG_RUNTIME_DIR=" + runtime.toLocal8Bit();
  QStringList found;
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    if (pid.toInt() <= 0) continue;
    QFile environ(QStringLiteral("/proc/") + pid + QStringLiteral("/environ"));
    if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(entry))
      found << pid;
  }
  return found;
}

// The built program, started as a person starts it, with its own runtime
// folder (and so its own socket) and its own program folder.
class Start {
 public:
  Start(const QString& runtime, const QStringList& arguments, const QString& workingFolder = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!workingFolder.isEmpty()) m_process.setWorkingDirectory(workingFolder);
    m_process.start(QStringLiteral(REZI_PROGRAM), arguments);
  }
  ~Start() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(60000);
    }
  }
  QProcess& process() { return m_process; }

 private:
  QProcess m_process;
};

}  // namespace

class TestOneWindow : public QObject {
  Q_OBJECT

  testsupport::HttpServer m_server;
  QTemporaryDir m_files;

  QString Address(const char* path) const { return QString::fromStdString(m_server.Url(path)); }
  std::size_t Asked(const char* path) const {
    std::size_t asked = 0;
    for (const auto& request : m_server.Requests()) asked += request.path == path;
    return asked;
  }

  // The window of this process, listening as the first start does.
  struct Window {
    testsupport::FakeDialogs dialogs;
    QTemporaryDir programFolder;
    shell::Form1 form{dialogs, programFolder.path().toStdString()};
    QLineEdit* txtRuvo = form.findChild<QLineEdit*>(QStringLiteral("txtRuvo"));
    QListWidget* lstRuvoHeads = form.findChild<QListWidget*>(QStringLiteral("lstRuvoHeads"));
  };

 private slots:
  void initTestCase() {
    QVERIFY(m_files.isValid());
    m_server.Serve("/a.xml", Feed("Alpha", 2));
    m_server.Serve("/other.xml", Feed("Other", 3));
    WriteFile(m_files.filePath(QStringLiteral("feeds/local.xml")), Feed("Local", 4));
  }

  // Each form an address takes on the command line reaches the URL box and
  // is fetched once the window is shown. %1 stands for the server, %2 for
  // the folder the program starts in.
  void addressGivenAtStartIsReadOnceTheWindowShows_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("inUrlBox");
    QTest::addColumn<int>("headlines");
    QTest::newRow("http") << "http://%1/a.xml"
                          << "http://%1/a.xml" << 2;
    QTest::newRow("feed:http") << "feed:http://%1/a.xml"
                               << "http://%1/a.xml" << 2;
    QTest::newRow("feed://") << "feed://%1/other.xml"
                             << "http://%1/other.xml" << 3;
    QTest::newRow("FEED:HTTP") << "FEED:HTTP://%1/a.xml"
                               << "HTTP://%1/a.xml" << 2;
    QTest::newRow("absolute path") << "%2/feeds/local.xml"
                                   << "%2/feeds/local.xml" << 4;
    QTest::newRow("relative path") << "feeds/local.xml"
                                   << "%2/feeds/local.xml" << 4;
  }
  void addressGivenAtStartIsReadOnceTheWindowShows() {
    QFETCH(QString, argument);
    QFETCH(QString, inUrlBox);
    QFETCH(int, headlines);
    const QString server = QStringLiteral("127.0.0.1:%1").arg(m_server.Port());
    for (QString* text : {&argument, &inUrlBox})
      text->replace(QLatin1String("%1"), server).replace(QLatin1String("%2"), m_files.path());
    const std::size_t before = m_server.Requests().size();
    const shell::CommandLine line =
        shell::ParseCommandLine({argument.toStdString()}, m_files.path().toStdString());
    QCOMPARE(line.action, shell::CommandLine::Action::Run);

    Window window;
    shell::OpenMainWindow(window.form, QString::fromStdString(line.address));
    QVERIFY(QTest::qWaitForWindowExposed(&window.form));
    QTRY_COMPARE_WITH_TIMEOUT(window.lstRuvoHeads->count(), headlines, 60000);
    QCOMPARE(window.txtRuvo->text(), inUrlBox);
    QVERIFY(window.dialogs.messages.empty());
    const bool web = !argument.contains(m_files.path()) && argument.contains(server);
    QCOMPARE(m_server.Requests().size(), before + (web ? 1 : 0));
  }

  // An address handed over while a load is on its way stops that load and
  // is fetched instead.
  void anAddressHandedDuringALoadIsFetchedInstead() {
    m_server.Stall("/stalled.xml");
    Window window;
    shell::OpenMainWindow(window.form, Address("/stalled.xml"));
    QTRY_VERIFY_WITH_TIMEOUT(Asked("/stalled.xml") == 1 && window.form.Busy(), 60000);
    window.form.ReadRuvo(Address("/other.xml"));
    QCOMPARE(window.txtRuvo->text(), Address("/other.xml"));
    QTRY_COMPARE_WITH_TIMEOUT(window.lstRuvoHeads->count(), 3, 60000);
    QCOMPARE(window.lstRuvoHeads->item(0)->text(), QStringLiteral("Other 1"));
    QVERIFY(!window.form.Busy());
    QVERIFY(window.dialogs.messages.empty());
  }

  // Without a display the program says so in one line and ends with status
  // 1, before Qt can abort; its help and version need none. The offscreen
  // platform the tests use is a display.
  void withoutADisplayTheProgramSaysSoOrAnswers_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("errors");
    const QByteArray noDisplay(shell::NoDisplayText);
    QTest::newRow("no display") << QStringList{Address("/a.xml")} << QString() << 1 << QByteArray()
                                << noDisplay;
    QTest::newRow("x platform, no display")
        << QStringList() << QStringLiteral("xcb") << 1 << QByteArray() << noDisplay;
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << QString() << 0
                          << QByteArray::fromStdString(shell::HelpText()) << QByteArray();
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << QString() << 0
                             << QByteArray("rezi-duveruv " REZI_VERSION_TEXT "\n") << QByteArray();
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--bogus")} << QString() << 2 << QByteArray()
        << QByteArray(
               "rezi-duveruv: unknown option --bogus (rezi-duveruv --help says what it "
               "takes)\n");
  }
  void withoutADisplayTheProgramSaysSoOrAnswers() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(int, status);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, errors);
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      environment.remove(QString::fromLatin1(name));
    if (!platform.isEmpty()) environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(REZI_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    QCOMPARE(program.readAllStandardOutput(), output);
    QCOMPARE(program.readAllStandardError(), errors);
    QVERIFY(QDir(runtime.path()).isEmpty());
  }

  // A later start hands its address, or none, to the running window, which
  // fetches it; the start ends with status 0 and leaves no process behind.
  void aSecondStartHandsItsAddressToTheRunningWindow() {
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QString socket = runtime.filePath(QString::fromLatin1(shell::InstanceSocketName));
    shell::InstanceClaim claim = shell::ClaimInstance(socket.toStdString(), "", 10s);
    QVERIFY(!claim.handedOver);
    Window window;
    shell::SingleInstance instance(std::move(claim));
    connect(&instance, &shell::SingleInstance::AddressHanded, &window.form,
            &shell::Form1::ReadRuvo);
    shell::OpenMainWindow(window.form, Address("/a.xml"));
    QTRY_COMPARE_WITH_TIMEOUT(window.lstRuvoHeads->count(), 2, 60000);

    const struct {
      QStringList arguments;
      QString inUrlBox;
      int headlines;
    } starts[] = {
        {{QStringLiteral("feed:") + Address("/other.xml")}, Address("/other.xml"), 3},
        {{}, Address("/other.xml"), 3},
        {{QStringLiteral("feeds/local.xml")},
         m_files.filePath(QStringLiteral("feeds/local.xml")),
         4},
    };
    for (const auto& each : starts) {
      const std::size_t otherAsked = Asked("/other.xml");
      Start second(runtime.path(), each.arguments, m_files.path());
      QProcess& process = second.process();
      QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 90000);
      QCOMPARE(process.exitStatus(), QProcess::NormalExit);
      QCOMPARE(process.exitCode(), 0);
      // The window took the address before the start ended.
      QCOMPARE(window.txtRuvo->text(), each.inUrlBox);
      QTRY_COMPARE_WITH_TIMEOUT(window.lstRuvoHeads->count(), each.headlines, 60000);
      QCOMPARE(Asked("/other.xml"),
               otherAsked + (each.arguments.value(0).startsWith("feed:") ? 1 : 0));
      QTRY_COMPARE_WITH_TIMEOUT(ProcessesOf(runtime.path()), QStringList(), 60000);
    }
    QVERIFY(window.dialogs.messages.empty());
  }

  // A socket left behind by a program that ended, and a program that no
  // longer answers, are replaced by the next start, which opens its window,
  // fetches its address and takes the starts after it.
  void aStartReplacesAGoneProgram_data() {
    QTest::addColumn<bool>("hung");
    QTest::newRow("left socket") << false;
    QTest::newRow("program that does not answer") << true;
  }
  void aStartReplacesAGoneProgram() {
    QFETCH(bool, hung);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QString socket = runtime.filePath(QString::fromLatin1(shell::InstanceSocketName));
    common::FileDescriptor gone = Listening(socket);
    QVERIFY(gone.valid());
    if (!hung) gone.Close();
    QVERIFY(QFile::exists(socket));

    const std::size_t asked = Asked("/a.xml");
    Start first(runtime.path(), {Address("/a.xml")});
    QTRY_VERIFY_WITH_TIMEOUT(Asked("/a.xml") == asked + 1, 120000);
    QCOMPARE(first.process().state(), QProcess::Running);

    const std::size_t otherAsked = Asked("/other.xml");
    Start second(runtime.path(), {QStringLiteral("feed:") + Address("/other.xml")});
    QTRY_VERIFY_WITH_TIMEOUT(second.process().state() == QProcess::NotRunning, 90000);
    QCOMPARE(second.process().exitCode(), 0);
    QCOMPARE(Asked("/other.xml"), otherAsked + 1);
    QCOMPARE(first.process().state(), QProcess::Running);
  }
};

REZI_WEBENGINE_TEST_MAIN(TestOneWindow)
#include "test_onewindow.moc"

// SPDX-License-Identifier: MIT
// The subscription window's menu and keys: remove, rename, copy the address,
// import and export, each by keyboard and by pointer.
#include <sys/resource.h>

#include <csignal>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include "common/isolatedjob.h"
#include "subscriptions/form2.h"
#include "subscriptions/opml.h"
#include "tests/support/fakedialogs.h"

using subscriptions::Form2;
using testsupport::FakeDialogs;

namespace {

// Three records in three kinds of line end, and a line that is none.
const QByteArray Mixed =
    "\r\n\r\nA:::::http://127.0.0.1/a\r\n# kept\nB:::::http://127.0.0.1/b\n"
    "\rC:::::http://127.0.0.1/c";

// Key presses Delete on the list itself, while the other three open the menu first and then choose
// an action in it.
enum class Way { Key, MenuKey, ShiftF10, Pointer };

}  // namespace

// One object serves every test and data row. A test calls Open, queues its replies in m_dialogs,
// selects an entry and calls Run, then compares the bytes on disk with what the dialogs recorded.
class TestForm2Menu : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void removesAfterOneYes_data();
  void removesAfterOneYes();
  void renamesWithTheOldLabelInThePrompt_data();
  void renamesWithTheOldLabelInThePrompt();
  void copiesTheAddress_data();
  void copiesTheAddress();
  void failedWriteLeavesTheOldFileAndSaysWhy();
  void exportsAndImportsTheSameList();
  void addRefusesWhatIsNoAddress();

 private:
  void Open(const QByteArray& file);
  QByteArray FileBytes() const;
  QListWidget* List() { return m_form->findChild<QListWidget*>(QStringLiteral("lstFeeds")); }
  QMenu* Menu() { return m_form->findChild<QMenu*>(QStringLiteral("mnuFeeds")); }
  void Select(int row);
  // Runs the menu's action by the way given on the selected entry (Way::Key:
  // the Delete key, for Remove alone).
  void Run(Way way, const char* action);

  // The form works on a file in this folder and asks through m_dialogs, so it is declared last and
  // destroyed first.
  std::unique_ptr<QTemporaryDir> m_folder;
  FakeDialogs m_dialogs;
  std::unique_ptr<Form2> m_form;
};

void TestForm2Menu::init() {
  m_folder = std::make_unique<QTemporaryDir>();
  // Assigned in place, which drops replies and messages left over from the previous row.
  m_dialogs = FakeDialogs();
}

void TestForm2Menu::cleanup() {
  // The form goes before the folder, whose destructor deletes the directory the form works in.
  m_form.reset();
  m_folder.reset();
}

void TestForm2Menu::Open(const QByteArray& bytes) {
  // A null array means no file at all, whereas an empty but non-null one would still create
  // feeds.dat. The file is closed at the end of this block, before Load reads it.
  if (!bytes.isNull()) {
    QFile file(m_folder->filePath(QStringLiteral("feeds.dat")));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
      qFatal("cannot write the test file");
  }
  m_form =
      std::make_unique<Form2>(nullptr, m_dialogs, m_folder->path().toStdString(), nullptr, nullptr);
  m_form->Load();
  m_form->show();
  // Focus counts only in an active window. qFatal ends the run here, where a QVERIFY would return
  // from this helper alone and let the test go on.
  if (!QTest::qWaitForWindowActive(m_form.get())) qFatal("the window never became active");
  List()->setFocus();
}

QByteArray TestForm2Menu::FileBytes() const {
  QFile file(m_folder->filePath(QStringLiteral("feeds.dat")));
  // The marker keeps a missing file apart from an empty one.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

void TestForm2Menu::Select(int row) {
  QListWidget* list = List();
  // Current and selected are separate states in Qt, and Run's pointer way aims at the current
  // item. The row must exist, as item() gives null otherwise.
  list->setCurrentRow(row);
  list->item(row)->setSelected(true);
}

void TestForm2Menu::Run(Way way, const char* name) {
  QListWidget* list = List();
  QMenu* menu = Menu();
  auto* action = menu->findChild<QAction*>(QString::fromLatin1(name));
  if (!action) action = list->findChild<QAction*>(QString::fromLatin1(name));
  QVERIFY(action);
  switch (way) {
    case Way::Key:
      // The action's name plays no part here beyond the check above that such an action exists.
      QTest::keyClick(list, Qt::Key_Delete);
      return;
    case Way::MenuKey:
      QTest::keyClick(list, Qt::Key_Menu);
      break;
    case Way::ShiftF10:
      QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
      break;
    case Way::Pointer: {
      // The rectangle is in viewport coordinates, so both events go to the viewport. A simulated
      // left click brings up no menu, hence the separate context menu event at the same point.
      const QPoint at = list->visualItemRect(list->currentItem()).center();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
      QContextMenuEvent press(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
      QApplication::sendEvent(list->viewport(), &press);
      break;
    }
  }
  // This line is reached only if the menu opens without blocking; a menu run in its own event loop
  // would hold up the key press above.
  QTRY_VERIFY(menu->isVisible());
  if (way == Way::Pointer) {
    // A menu takes a release as a choice only once the pointer has moved
    // over it, as a person's hand does.
    const QPoint at = menu->actionGeometry(action).center();
    // The moves run from 8 pixels to the right down to 0, so the last one rests on the point that
    // is clicked.
    for (int step = 8; step >= 0; --step) QTest::mouseMove(menu, at + QPoint(step, 0));
    QTRY_COMPARE(menu->activeAction(), action);
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
  } else {
    // The test comes before each key press, so an action already active needs none. The bound of 8
    // ends the loop when the action can't be reached, and the comparison below then fails.
    for (int step = 0; step < 8 && menu->activeAction() != action; ++step)
      QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(menu->activeAction(), action);
    QTest::keyClick(menu, Qt::Key_Return);
  }
  QTRY_VERIFY(!menu->isVisible());
}

// A record takes the blank lines straight before it along: removing A drops the leading
// "\r\n\r\n", and removing C drops the lone "\r". The "# kept" line and the other records keep
// their bytes and line ends.
void TestForm2Menu::removesAfterOneYes_data() {
  QTest::addColumn<Way>("way");
  QTest::addColumn<int>("row");
  QTest::addColumn<QByteArray>("after");
  QTest::newRow("Delete, first")
      << Way::Key << 0
      << QByteArray("# kept\nB:::::http://127.0.0.1/b\n\rC:::::http://127.0.0.1/c");
  QTest::newRow("Menu key, LF line")
      << Way::MenuKey << 1
      << QByteArray("\r\n\r\nA:::::http://127.0.0.1/a\r\n# kept\n\rC:::::http://127.0.0.1/c");
  QTest::newRow("Shift+F10, last without a line end")
      << Way::ShiftF10 << 2
      << QByteArray("\r\n\r\nA:::::http://127.0.0.1/a\r\n# kept\nB:::::http://127.0.0.1/b\n");
  QTest::newRow("pointer")
      << Way::Pointer << 1
      << QByteArray("\r\n\r\nA:::::http://127.0.0.1/a\r\n# kept\n\rC:::::http://127.0.0.1/c");
}

void TestForm2Menu::removesAfterOneYes() {
  QFETCH(Way, way);
  QFETCH(int, row);
  QFETCH(QByteArray, after);
  Open(Mixed);
  // Row 1 gives "B", the label of the second record in Mixed.
  const QString label = QString(QChar(u'A' + row));
  // The first Run is answered no and must change nothing; the second is answered yes. The entry is
  // not selected again in between, so a refusal must leave the selection alone.
  m_dialogs.yesNo = {false, true};
  Select(row);
  Run(way, "mnuRemove");
  QCOMPARE(FileBytes(), Mixed);
  QCOMPARE(List()->count(), 3);
  Run(way, "mnuRemove");
  QCOMPARE(FileBytes(), after);
  QCOMPARE(m_dialogs.questions.size(), std::size_t(2));
  QCOMPARE(m_dialogs.questions[1].text,
           QStringLiteral("Remove the Ruvo \"%1\" from the subscribed feeds?").arg(label));
  QCOMPARE(List()->count(), 2);
  QVERIFY(m_dialogs.messages.empty());
  // The next entry is current, so that Delete goes on down the list.
  QVERIFY(!List()->selectedItems().isEmpty());
}

// Way::Key is left out because Run would press Delete for it.
void TestForm2Menu::renamesWithTheOldLabelInThePrompt_data() {
  QTest::addColumn<Way>("way");
  QTest::newRow("Menu key") << Way::MenuKey;
  QTest::newRow("Shift+F10") << Way::ShiftF10;
  QTest::newRow("pointer") << Way::Pointer;
}

void TestForm2Menu::renamesWithTheOldLabelInThePrompt() {
  QFETCH(Way, way);
  Open(Mixed);
  // The empty answer cancels without a message. "Be:" is refused with one message, since its colon
  // would run into the ":::::" that follows a label. Only "Bee" reaches the file.
  m_dialogs.answers = {"", "Be:", "Bee"};
  Select(1);
  Run(way, "mnuRename");  // cancelled
  Run(way, "mnuRename");  // refused
  QCOMPARE(FileBytes(), Mixed);
  QCOMPARE(m_dialogs.messages.size(), std::size_t(1));
  Run(way, "mnuRename");
  // The third prompt still offers "B", so neither failed attempt changed the label.
  QCOMPARE(m_dialogs.filledIn, (std::vector<QString>{"B", "B", "B"}));
  QCOMPARE(FileBytes(),
           QByteArray("\r\n\r\nA:::::http://127.0.0.1/a\r\n# kept\nBee:::::http://127.0.0.1/b\n"
                      "\rC:::::http://127.0.0.1/c"));
  QVERIFY(List()->item(1)->text().startsWith(QStringLiteral("Bee ")));
}

void TestForm2Menu::copiesTheAddress_data() { renamesWithTheOldLabelInThePrompt_data(); }

void TestForm2Menu::copiesTheAddress() {
  QFETCH(Way, way);
  Open("Spaced:::::  http://127.0.0.1/s  \r\n");
  // Each row copies the same address, so text left by an earlier row could otherwise pass for a
  // fresh copy.
  QGuiApplication::clipboard()->clear();
  Select(0);
  Run(way, "mnuCopyAddress");
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1/s"));
}

// The new file is cut short by the process's file size limit, as by a full
// disk: the old file stays whole and no temporary file is left beside it.
void TestForm2Menu::failedWriteLeavesTheOldFileAndSaysWhy() {
  QByteArray big;
  // The records come to about 4.2 million bytes, and still do with one removed, well over the
  // limit of 1,048,576 set below.
  for (int i = 0; i < 100000; ++i)
    big += "\r\n\r\nFeed " + QByteArray::number(i) + ":::::http://127.0.0.1/" +
           QByteArray::number(i) + "\r\n";
  Open(big);
  QCOMPARE(List()->count(), 100000);
  m_dialogs.yesNo = {true};
  Select(0);
  // By default this signal ends the process; ignored, it lets the write fail with an error
  // instead.
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit before = {};
  ::getrlimit(RLIMIT_FSIZE, &before);
  struct rlimit small = before;
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  small.rlim_cur = 1 << 20;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The key is pressed directly and the limit restored before any comparison, because a failing
  // one returns at once and would leave the limit in force.
  QTest::keyClick(List(), Qt::Key_Delete);
  ::setrlimit(RLIMIT_FSIZE, &before);
  QCOMPARE(FileBytes(), big);
  QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList{"feeds.dat"});
  QCOMPARE(m_dialogs.messages.size(), std::size_t(1));
  QVERIFY2(m_dialogs.messages[0].text.startsWith(QStringLiteral("Error : Cannot write ")),
           qPrintable(m_dialogs.messages[0].text));
  QVERIFY(m_dialogs.messages[0].text.endsWith(QStringLiteral("; the file is as it was")));
  QCOMPARE(List()->count(), 100000);
}

void TestForm2Menu::exportsAndImportsTheSameList() {
  Open(Mixed);
  const QString opml = m_folder->filePath(QStringLiteral("out.opml"));
  m_dialogs.fileNames = {opml};
  Select(0);
  Run(Way::MenuKey, "mnuExport");
  QCOMPARE(m_dialogs.messages.back().text, QStringLiteral("Wrote 3 feeds to %1.").arg(opml));
  // With the file gone, the reload gives an empty list, so the import finds nothing already
  // subscribed and adds all 3.
  QVERIFY(QFile::remove(m_folder->filePath(QStringLiteral("feeds.dat"))));
  m_form->LoadSubscriptions();
  QCOMPARE(List()->count(), 0);
  m_dialogs.fileNames = {opml};
  Run(Way::Pointer, "mnuImport");
  // The import may finish after the menu has closed, so the count is waited for before the message
  // and the file are checked.
  QTRY_COMPARE(List()->count(), 3);
  QCOMPARE(m_dialogs.messages.back().text,
           QStringLiteral("Added 3 feeds from %1; skipped 0 already subscribed and 0 without an "
                          "http or https address.")
               .arg(opml));
  // The feeds and their order come back, but not the bytes of Mixed: "# kept" is gone, and each
  // record now has two blank lines before it and CRLF ends.
  QCOMPARE(FileBytes(),
           QByteArray("\r\n\r\nA:::::http://127.0.0.1/a\r\n\r\n\r\nB:::::http://127.0.0.1/b\r\n"
                      "\r\n\r\nC:::::http://127.0.0.1/c\r\n"));
}

void TestForm2Menu::addRefusesWhatIsNoAddress() {
  Open(QByteArray());
  // The label is asked for first and the address second, as the message below quotes "hello world"
  // as the URL.
  m_dialogs.answers = {"Hello", "hello world"};
  QTest::keyClick(List(), Qt::Key_Tab);
  // The focus widget is looked up after Tab has moved it, so this depends on the window's tab
  // order.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QCOMPARE(FileBytes(), QByteArray("<no file>"));
  QCOMPARE(m_dialogs.messages.size(), std::size_t(1));
  QVERIFY(m_dialogs.messages[0].text.startsWith(
      QStringLiteral("Cannot Add a New Ruvo with the URL \"hello world\": a feed's address")));
}

// The exit status is zero only when every test passed.
int main(int argc, char** argv) {
  // Before any thread: the import reads its file in a child of the helper.
  common::StartJobHelper(subscriptions::WithOpmlJob({}));
  QApplication app(argc, argv);
  TestForm2Menu test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_form2menu.moc"

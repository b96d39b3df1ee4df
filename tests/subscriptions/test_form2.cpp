// SPDX-License-Identifier: MIT
#include "subscriptions/form2.h"

#include <memory>
#include <utility>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "buildsettings.h"
#include "common/widgets.h"
#include "subscriptions/subscriptiontext.h"
#include "tests/support/fakedialogs.h"

using subscriptions::Form2;
using testsupport::FakeDialogs;

namespace {

// Adjacent literals are joined when compiling, so REZI_VERSION_TEXT must itself be a string
// literal.
const QString Title = QStringLiteral("Rezi Duveruv ver " REZI_VERSION_TEXT);

// Builds the expected row with the program's own function, so the tests do not repeat how label
// and URL are spaced.
QString Entry(const std::string& label, const std::string& url) {
  return QString::fromStdString(subscriptions::ComposeListEntry({label, url}));
}

QColor TextColour(const QWidget* widget) { return widget->palette().color(QPalette::WindowText); }

}  // namespace

// Drives the subscription window with real mouse events against a feeds.dat in a temporary folder.
// Each test writes the file it needs, calls Open, queues the answers the fake dialogs will give,
// and then checks the file, the list, the recorded messages and the URL box of a stand-alone owner
// window. Qt Test runs init and cleanup around each test function and each data row, so no state
// passes from one to the next.
class TestForm2 : public QObject {
  Q_OBJECT

 private slots:
  // Being private slots, these two are found by name and called by Qt Test itself.
  void init();
  void cleanup();

  // Qt Test pairs a function with its table by the suffix _data.
  void laysOutEveryControl_data();
  void laysOutEveryControl();
  void isFramelessFixedAndOwned();
  void firstOpeningWithoutFileThenFirstFeed();
  void refusesWithoutWriting_data();
  void refusesWithoutWriting();
  void keepsBlanksInFileAndTrimsPickedUrl();
  void listsSameFeedTwice();
  void pickOfEmptyStoredUrlEmptiesUrlBox();
  void doubleClickWithoutSelectionKeepsWindowOpen();
  void unreadableFileIsReportedAndAppendFailureShown();
  void closeLabelLeavesUrlBoxUnchanged();
  void addLinkTurnsRedAndBackOnlyOverBareSurface();
  void nothingMovesTheWindow();
  void logoOpensDevelopersWebsite();
  void showSubscriptionWindowCentresOverOwnerAndReadsFileAfresh();
  void longEntriesShowOnlyTheirLabelsWithoutScrollBar_data();
  void longEntriesShowOnlyTheirLabelsWithoutScrollBar();
  void onlyALeftDoubleClickPicks();
  void legacyCodePageLinesListAndPickIntact_data();
  void legacyCodePageLinesListAndPickIntact();

 private:
  // A shown subscription window after its load step.
  Form2& Open();
  QByteArray FileBytes() const;
  void WriteFile(const QByteArray& bytes) const;
  QString FilePath() const { return m_folder->filePath(QStringLiteral("feeds.dat")); }
  // Looks a control up by its object name and aborts when there is none. QVERIFY could not be
  // used, as it returns without a value.
  template <typename T = QWidget>
  T* Control(const char* name) {
    T* control = m_form->findChild<T*>(QString::fromLatin1(name));
    if (!control) qFatal("no control %s", name);
    return control;
  }
  QListWidget* List() { return Control<QListWidget>("lstFeeds"); }
  // The prompts come up while the click is handled, so m_dialogs.answers must be filled before
  // this call.
  void ClickAdd() { QTest::mouseClick(Control("Label6"), Qt::LeftButton); }
  void DoubleClickEntry(int row);
  // What the main window hands the subscription window: a pick sets its URL box.
  subscriptions::SetTxtRuvo SetUrlBox() {
    return [this](const QString& url) { m_txtRuvo->setText(url); };
  }

  std::unique_ptr<QTemporaryDir> m_folder;
  std::unique_ptr<QWidget> m_owner;
  // This and the list below belong to m_owner as child widgets. They dangle after cleanup until
  // init makes new ones.
  QLineEdit* m_txtRuvo = nullptr;
  QListWidget* m_lstRuvoHeads = nullptr;
  FakeDialogs m_dialogs;
  // Counted up by the callback that Open passes to the window.
  int m_websiteOpenings = 0;
  std::unique_ptr<Form2> m_form;
};

void TestForm2::init() {
  m_folder = std::make_unique<QTemporaryDir>();
  QVERIFY(m_folder->isValid());
  m_owner = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
  m_owner->setGeometry(100, 80, 600, 450);
  // The old address lets a test tell an untouched box from one that a pick has changed or emptied.
  m_txtRuvo = new QLineEdit(QStringLiteral("http://old/rss"), m_owner.get());
  m_txtRuvo->setObjectName(QStringLiteral("txtRuvo"));
  m_lstRuvoHeads = new QListWidget(m_owner.get());
  m_lstRuvoHeads->setObjectName(QStringLiteral("lstRuvoHeads"));
  m_lstRuvoHeads->setGeometry(0, 40, 300, 300);
  m_lstRuvoHeads->addItems({QStringLiteral("Old headline one"), QStringLiteral("Old two")});
  m_owner->show();
  // Drops the messages, prompts and answers of the test before.
  m_dialogs = FakeDialogs();
  m_websiteOpenings = 0;
}

void TestForm2::cleanup() {
  // The window goes first: it is a child of m_owner, which would otherwise delete it and leave
  // m_form to delete it again.
  m_form.reset();
  m_owner.reset();
  m_folder.reset();
}

Form2& TestForm2::Open() {
  m_form = std::make_unique<Form2>(m_owner.get(), m_dialogs, m_folder->path().toStdString(),
                                   SetUrlBox(), [this] { ++m_websiteOpenings; });
  // Loading comes before showing, and messages about the file are already recorded when Open
  // returns.
  m_form->Load();
  m_form->show();
  // Mouse events and window handles need a window that is on screen. The function returns a
  // reference, so it cannot leave through QVERIFY.
  if (!QTest::qWaitForWindowExposed(m_form.get())) qFatal("the window was never exposed");
  return *m_form;
}

QByteArray TestForm2::FileBytes() const {
  QFile file(FilePath());
  // A marker instead of empty bytes, so a missing file differs from an empty one.
  if (!file.open(QIODevice::ReadOnly)) return "<no file>";
  return file.readAll();
}

void TestForm2::WriteFile(const QByteArray& bytes) const {
  QFile file(FilePath());
  // A short write counts as a failure. The file is closed on return, so the bytes are there before
  // the window reads them.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
    qFatal("cannot write the test file");
}

void TestForm2::DoubleClickEntry(int row) {
  QListWidget* list = List();
  // Item rectangles are in viewport coordinates, so the events go to the viewport and not to the
  // list.
  const QPoint at = list->visualItemRect(list->item(row)).center();
  // A click comes first, as in a real double click, and selects the row that the double click then
  // picks.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

void TestForm2::laysOutEveryControl_data() {
  // The column names must match those the test fetches with QFETCH.
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("twips");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("tooltip");
  const QString hint =
      QStringLiteral("Double click to load a Subscribed Ruvo Source to main Window");
  // The rectangles hold x, y, width and height in twips, which the test converts.
  QTest::newRow("lstFeeds") << "lstFeeds" << QRect(690, 510, 6480, 2835) << "" << hint;
  QTest::newRow("Picture1") << "Picture1" << QRect(135, 495, 540, 450) << ""
                            << "Visit Developer's Website";
  QTest::newRow("Label5") << "Label5" << QRect(675, 3360, 6525, 165) << hint << "";
  QTest::newRow("Label6") << "Label6" << QRect(2955, 3585, 1635, 210) << "Add a New Ruvo"
                          << "Click to add a New RSS Ruvo Source";
  QTest::newRow("Label3") << "Label3" << QRect(7260, 45, 165, 195) << "X"
                          << "";
  QTest::newRow("lblHead") << "lblHead" << QRect(270, 60, 1875, 165) << "Subscribed Feeds"
                           << "";
  // At 15 twips to a pixel, 7545 twips are 503 pixels, the full width of the window.
  QTest::newRow("Label1") << "Label1" << QRect(0, 0, 7545, 285) << ""
                          << "";
  QTest::newRow("Label2") << "Label2" << QRect(-15, 285, 90, 5805) << ""
                          << "";
  QTest::newRow("Label4") << "Label4" << QRect(7455, 270, 90, 5820) << ""
                          << "";
  QTest::newRow("Label8") << "Label8" << QRect(0, 3795, 7485, 120) << ""
                          << "";
}

void TestForm2::laysOutEveryControl() {
  QFETCH(QString, name);
  QFETCH(QRect, twips);
  QFETCH(QString, text);
  QFETCH(QString, tooltip);
  Open();
  QWidget* control = Control(name.toLatin1().constData());
  // Being direct children of the window, the controls have their geometry in window coordinates;
  // later tests rely on this when they aim mouse events at the window.
  QCOMPARE(control->parentWidget(), m_form.get());
  QCOMPARE(control->geometry(), common::Twips(twips.x(), twips.y(), twips.width(), twips.height()));
  // The list is no label, so its empty text column is not compared.
  if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(label->text(), text);
  QCOMPARE(control->toolTip(), tooltip);
}

void TestForm2::isFramelessFixedAndOwned() {
  Form2& form = Open();
  QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
  // An owned dialog is transient for its owner: no taskbar entry of its own.
  QCOMPARE(form.windowType(), Qt::Dialog);
  // Window handles exist because both windows have been shown.
  QCOMPARE(form.windowHandle()->transientParent(), m_owner->windowHandle());
  QCOMPARE(form.size(), QSize(503, 260));
  // Equal bounds are what keeps the size fixed.
  QCOMPARE(form.minimumSize(), form.maximumSize());
  QCOMPARE(form.windowTitle(), QStringLiteral("Subscribed Feeds"));

  // Front to back as listed: lstFeeds first, the bottom strip last.
  const QStringList frontToBack = {"lstFeeds", "Picture1", "Label5", "Label6", "Label3",
                                   "lblHead",  "Label1",   "Label2", "Label4", "Label8"};
  QStringList stacking;
  // Qt keeps child widgets from back to front, so prepending each one puts the front one first.
  for (QObject* child : form.children())
    if (child->isWidgetType()) stacking.prepend(child->objectName());
  QCOMPARE(stacking, frontToBack);
  // childAt returns the topmost control. The strip Label1 covers the same spot, so the heading and
  // the close label must lie in front of it to be seen and clicked.
  QCOMPARE(form.childAt(Control("lblHead")->geometry().center()), Control("lblHead"));
  QCOMPARE(form.childAt(Control("Label3")->geometry().center()), Control("Label3"));

  const QFont listFont = List()->font();
  // The family is the one asked for, even where that font is not installed; the style hint then
  // guides the choice of a substitute.
  QCOMPARE(listFont.family(), QStringLiteral("Lucida Console"));
  QCOMPARE(listFont.styleHint(), QFont::Monospace);
  QCOMPARE(listFont.pointSizeF(), 8.25);
  const QFont closeFont = Control("Label3")->font();
  QCOMPARE(closeFont.family(), QStringLiteral("John Handy LET"));
  QCOMPARE(closeFont.styleHint(), QFont::Cursive);
  QVERIFY(closeFont.bold());
  QCOMPARE(Control("lblHead")->font().family(), QStringLiteral("Courier New"));
  QVERIFY(!Control("Label6")->font().underline());

  QCOMPARE(TextColour(Control("Label6")), common::ToQColor(common::Colour::Highlight));
  QCOMPARE(TextColour(Control("Label3")), common::ToQColor(common::Colour::MidBlue));
  QCOMPARE(Control("Label3")->palette().color(QPalette::Window), QColor(Qt::white));
  // A child paints its Window colour only when it fills its background, so the colour check above
  // would prove little alone.
  QVERIFY(Control("Label3")->autoFillBackground());
  QCOMPARE(TextColour(Control("lblHead")), QColor(Qt::white));
  // Left unfilled, the heading shows its white text on the black strip behind it.
  QVERIFY(!Control("lblHead")->autoFillBackground());
  QVERIFY(!Control("Label6")->autoFillBackground());
  for (const char* strip : {"Label1", "Label2", "Label4", "Label8"}) {
    QCOMPARE(Control(strip)->palette().color(QPalette::Window), QColor(Qt::black));
    QVERIFY(Control(strip)->autoFillBackground());
  }
  // The mask drops the vertical part of the alignment.
  QCOMPARE(Control<QLabel>("Label5")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  QCOMPARE(List()->selectionMode(), QAbstractItemView::SingleSelection);
  QVERIFY(!List()->isSortingEnabled());
}

void TestForm2::firstOpeningWithoutFileThenFirstFeed() {
  Open();
  // A missing file is an ordinary first start: no message, only an empty list.
  QVERIFY(m_dialogs.messages.empty());
  QCOMPARE(List()->count(), 0);

  // Answers are used up one to a prompt, in this order.
  m_dialogs.answers = {QStringLiteral("News"), QStringLiteral("http://a/rss")};
  ClickAdd();
  QCOMPARE(m_dialogs.prompts.size(), 2u);
  QCOMPARE(m_dialogs.prompts[0].prompt, QStringLiteral("Enter A Label/Name for Ruvo "));
  QCOMPARE(m_dialogs.prompts[1].prompt, QStringLiteral("Enter RSS Ruvo URL"));
  QCOMPARE(m_dialogs.prompts[0].title, Title);
  QCOMPARE(m_dialogs.prompts[1].title, Title);
  QVERIFY(m_dialogs.messages.empty());
  // An entry is an empty line, another empty line, then label, separator and URL, each ended by CR
  // LF, even at the start of a new file.
  QCOMPARE(FileBytes(), QByteArray("\r\n\r\nNews:::::http://a/rss\r\n"));
  QCOMPARE(List()->count(), 1);
  QCOMPARE(List()->item(0)->text(), Entry("News", "http://a/rss"));
  // The added entry is listed but not selected, so a double click beside it would pick nothing.
  QVERIFY(List()->selectedItems().isEmpty());
  QVERIFY(m_form->isVisible());
}

void TestForm2::refusesWithoutWriting_data() {
  QTest::addColumn<QStringList>("answers");
  QTest::addColumn<int>("prompts");
  QTest::addColumn<QString>("message");
  const QString noLabel =
      QStringLiteral("Cannot Add a New Ruvo with out a label. Operation Aborted");
  const QString noUrl = QStringLiteral("Cannot Add a New Ruvo with out an URL. Operation Aborted");
  const QString badLabel = QStringLiteral(
      "Cannot Add a New Ruvo with a label that holds \":::::\" or a line break, or ends in a "
      "colon. Operation Aborted");
  const QString badUrl = QStringLiteral(
      "Cannot Add a New Ruvo with an URL that holds \":::::\" or a line break. Operation Aborted");
  // The number of prompts tells when the refusal comes: a bad label ends the addition before the
  // URL is asked for, hence 1, and a bad URL gives 2. With no answer queued, a prompt counts as
  // cancelled.
  QTest::newRow("label cancelled") << QStringList{} << 1 << noLabel;
  QTest::newRow("label of blanks") << QStringList{"   "} << 1 << noLabel;
  QTest::newRow("URL cancelled") << QStringList{"News"} << 2 << noUrl;
  QTest::newRow("URL of blanks") << QStringList{"News", "  "} << 2 << noUrl;
  QTest::newRow("separator in label") << QStringList{"a:::::b", "http://u"} << 1 << badLabel;
  // The file holds one entry to a line, so either half of a line break in a label would split the
  // entry.
  QTest::newRow("LF in label") << QStringList{"a\nb", "http://u"} << 1 << badLabel;
  QTest::newRow("CR in label") << QStringList{"a\rb", "http://u"} << 1 << badLabel;
  QTest::newRow("label ends in colon") << QStringList{"News:", "http://u"} << 1 << badLabel;
  QTest::newRow("separator in URL") << QStringList{"News", "http://u:::::x"} << 2 << badUrl;
  QTest::newRow("CR LF in URL") << QStringList{"News", "http://u\r\nx"} << 2 << badUrl;
}

void TestForm2::refusesWithoutWriting() {
  QFETCH(QStringList, answers);
  QFETCH(int, prompts);
  QFETCH(QString, message);
  // One entry already stands in the file, so a refusal that wrote or reloaded wrongly would show
  // in the bytes or in the list.
  const QByteArray before = "\r\n\r\nKept:::::http://k/rss\r\n";
  WriteFile(before);
  Open();
  m_dialogs.answers.assign(answers.begin(), answers.end());
  ClickAdd();
  // QCOMPARE wants both sides of one type, hence the cast.
  QCOMPARE(int(m_dialogs.prompts.size()), prompts);
  QCOMPARE(m_dialogs.messages.size(), 1u);
  QCOMPARE(m_dialogs.messages[0].text, message);
  QCOMPARE(m_dialogs.messages[0].title, Title);
  QCOMPARE(m_dialogs.messages[0].icon, common::MessageIcon::Critical);
  QCOMPARE(FileBytes(), before);
  QCOMPARE(List()->count(), 1);
  QCOMPARE(List()->item(0)->text(), Entry("Kept", "http://k/rss"));
}

void TestForm2::keepsBlanksInFileAndTrimsPickedUrl() {
  Open();
  m_dialogs.answers = {QStringLiteral("  News  "), QStringLiteral("  http://a/rss  ")};
  ClickAdd();
  // Blanks are stored as typed; they are trimmed only when the URL is picked.
  QCOMPARE(FileBytes(), QByteArray("\r\n\r\n  News  :::::  http://a/rss  \r\n"));
  QCOMPARE(List()->item(0)->text(), Entry("  News  ", "  http://a/rss  "));

  // Must be attached before the double click, or it would miss the signal.
  QSignalSpy accepted(m_form.get(), &QDialog::accepted);
  DoubleClickEntry(0);
  QCOMPARE(m_txtRuvo->text(), QStringLiteral("http://a/rss"));
  QCOMPARE(accepted.count(), 1);
  // A pick both accepts the dialog and closes it.
  QVERIFY(!m_form->isVisible());
  QVERIFY(m_dialogs.messages.empty());
  // A pick changes nothing in the main window but its URL box.
  QCOMPARE(m_lstRuvoHeads->count(), 2);
  QCOMPARE(m_lstRuvoHeads->item(0)->text(), QStringLiteral("Old headline one"));
}

void TestForm2::listsSameFeedTwice() {
  // Added twice, a feed is refused the second time, named by its label;
  // a file that holds it twice lists it twice.
  Open();
  // The second URL differs from the first by a leading blank and comes with another label, yet it
  // is the same feed. Four answers serve the two clicks.
  m_dialogs.answers = {"News", "http://a/rss", "Again", " http://a/rss"};
  ClickAdd();
  ClickAdd();
  // The refused addition has left the first one alone in the file.
  QCOMPARE(FileBytes(), QByteArray("\r\n\r\nNews:::::http://a/rss\r\n"));
  QCOMPARE(m_dialogs.messages.size(), std::size_t(1));
  QCOMPARE(m_dialogs.messages[0].text,
           QStringLiteral("Cannot Add a New Ruvo that is already subscribed, as \"News\". "
                          "Operation Aborted"));
  // Written past the window, since adding would refuse the repeat.
  WriteFile("\r\n\r\nNews:::::http://a/rss\r\n\r\n\r\nNews:::::http://a/rss\r\n");
  // Loading replaces the rows: the list held one, the file holds two, and the count must be 2, not
  // 3.
  m_form->LoadSubscriptions();
  QCOMPARE(List()->count(), 2);
  QCOMPARE(List()->item(1)->text(), Entry("News", "http://a/rss"));
  QVERIFY(List()->selectedItems().isEmpty());
}

void TestForm2::pickOfEmptyStoredUrlEmptiesUrlBox() {
  // The second line ends right after its separator, so its URL is empty.
  WriteFile("\r\n\r\nFirst:::::http://f/rss\r\n\r\n\r\nNo address:::::\r\n");
  Open();
  QCOMPARE(List()->count(), 2);
  DoubleClickEntry(1);
  QCOMPARE(m_txtRuvo->text(), QString());
  QVERIFY(!m_form->isVisible());
  QCOMPARE(m_form->result(), int(QDialog::Accepted));
}

void TestForm2::doubleClickWithoutSelectionKeepsWindowOpen() {
  WriteFile("\r\n\r\nFirst:::::http://f/rss\r\n");
  Open();
  QListWidget* list = List();
  const QPoint belowEntries(10, list->viewport()->height() - 5);
  // Makes sure that the point is below the last row; on a row, the test would check something
  // else.
  QVERIFY(!list->itemAt(belowEntries));
  // No single click goes before it, so nothing is selected when the double click arrives.
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, belowEntries);
  QCOMPARE(m_dialogs.messages.size(), 1u);
  QCOMPARE(m_dialogs.messages[0].text, QStringLiteral("Error : No Ruvo is selected in the list"));
  QCOMPARE(m_dialogs.messages[0].icon, common::MessageIcon::Critical);
  QCOMPARE(m_dialogs.messages[0].title, Title);
  QVERIFY(m_form->isVisible());
  QCOMPARE(m_txtRuvo->text(), QStringLiteral("http://old/rss"));
}

void TestForm2::unreadableFileIsReportedAndAppendFailureShown() {
  // A folder under the file's name exists but cannot be read or written as a file. Unlike removed
  // permissions, this also works for a superuser.
  QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("feeds.dat")));
  Open();
  QCOMPARE(m_dialogs.messages.size(), 1u);
  // An unreadable file brings a warning, unlike a missing one, and the window still opens with an
  // empty list.
  QCOMPARE(m_dialogs.messages[0].text, QStringLiteral("Corrupted Ruvo Data"));
  QCOMPARE(m_dialogs.messages[0].icon, common::MessageIcon::Exclamation);
  QCOMPARE(m_dialogs.messages[0].title, Title);
  QCOMPARE(List()->count(), 0);

  m_dialogs.answers = {"News", "http://a/rss"};
  ClickAdd();
  // The failed append is reported, and the list is not reloaded (no second "Corrupted").
  QCOMPARE(m_dialogs.messages.size(), 2u);
  QVERIFY2(m_dialogs.messages[1].text.startsWith(QStringLiteral("Error : ")),
           qPrintable(m_dialogs.messages[1].text));
  // The message names the file that could not be written.
  QVERIFY(m_dialogs.messages[1].text.contains(QStringLiteral("feeds.dat")));
  QCOMPARE(m_dialogs.messages[1].icon, common::MessageIcon::Critical);
  QCOMPARE(m_dialogs.messages[1].title, Title);
  QVERIFY(m_form->isVisible());
}

void TestForm2::closeLabelLeavesUrlBoxUnchanged() {
  WriteFile("\r\n\r\nFirst:::::http://f/rss\r\n");
  Open();
  // A row is selected on purpose: closing must not pass it on as a pick.
  List()->setCurrentRow(0);

  // The close label rejects the dialog, which is how the caller tells it from a pick.
  QSignalSpy rejected(m_form.get(), &QDialog::rejected);
  QTest::mouseClick(Control("Label3"), Qt::LeftButton);
  QCOMPARE(rejected.count(), 1);
  QVERIFY(!m_form->isVisible());
  QCOMPARE(m_txtRuvo->text(), QStringLiteral("http://old/rss"));
  QVERIFY(m_dialogs.messages.empty());
}

void TestForm2::addLinkTurnsRedAndBackOnlyOverBareSurface() {
  Form2& form = Open();
  QWindow* window = form.windowHandle();
  QWidget* link = Control("Label6");
  const QColor red(Qt::red);
  const QColor rest = common::ToQColor(common::Colour::Highlight);
  // Right of the left strip, left of the list and below the logo; the next line checks that no
  // control has moved there.
  const QPoint bare(20, 150);
  QVERIFY(!form.childAt(bare));
  // Moves are sent to the window at the control's centre, so Qt itself finds the control under the
  // pointer, as it does for a real mouse.
  const auto moveOver = [&](QWidget* control) {
    QTest::mouseMove(window, control->geometry().center());
  };

  moveOver(link);
  QCOMPARE(TextColour(link), red);
  // Leaving the link for another control does not restore it: these six take the pointer, and the
  // link stays red.
  for (const char* neighbour : {"Label5", "lstFeeds", "Label1", "lblHead", "Label8", "Picture1"}) {
    moveOver(Control(neighbour));
    QVERIFY2(TextColour(link) == red, neighbour);
  }
  // A label that tracks the pointer passes its moves on to the window: still no restore.
  Control("Label5")->setMouseTracking(true);
  moveOver(Control("Label5"));
  QCOMPARE(TextColour(link), red);
  // Only a move over the window's own surface brings the resting colour back.
  QTest::mouseMove(window, bare);
  QCOMPARE(TextColour(link), rest);
  // A further move changes nothing: the colour is set, not toggled.
  QTest::mouseMove(window, bare + QPoint(3, 3));
  QCOMPARE(TextColour(link), rest);

  // The close label has no hover colour.
  moveOver(Control("Label3"));
  QCOMPARE(Control("Label3")->palette().color(QPalette::Window), QColor(Qt::white));
}

void TestForm2::nothingMovesTheWindow() {
  Form2& form = Open();
  QWindow* window = form.windowHandle();
  const QPoint before = form.pos();
  for (const char* control : {"Label1", "lblHead", "Label3"}) {
    // Both buttons are tried on the top strip, its heading and the close label, where a user might
    // expect to drag the window.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
      const QPoint start = Control(control)->geometry().center();
      QTest::mousePress(window, button, {}, start);
      // The release lands 40 pixels left of the press and 30 below it. That is outside the small
      // close label, so it is no click there and the window stays open.
      QTest::mouseMove(window, start + QPoint(-40, 30));
      QTest::mouseRelease(window, button, {}, start + QPoint(-40, 30));
      QCOMPARE(form.pos(), before);
    }
  }
  QVERIFY(form.isVisible());
}

void TestForm2::logoOpensDevelopersWebsite() {
  Open();
  auto* logo = Control<QLabel>("Picture1");
  // A null pixmap would mean that the logo's picture was not loaded.
  QVERIFY(!logo->pixmap().isNull());
  QTest::mouseClick(logo, Qt::LeftButton);
  QCOMPARE(m_websiteOpenings, 1);
  QVERIFY(m_form->isVisible());
}

void TestForm2::showSubscriptionWindowCentresOverOwnerAndReadsFileAfresh() {
  WriteFile("\r\n\r\nFirst:::::http://f/rss\r\n");
  // The owner must be on screen before its frame can be used to work out the expected position.
  QVERIFY(QTest::qWaitForWindowExposed(m_owner.get()));
  struct Seen {
    // The defaults stand for a window that was not seen, so found is checked before the other
    // values are trusted.
    bool found = false;
    QPoint pos;
    bool modal = false;
    int entries = -1;
  };
  // Looks at the modal window from inside its loop, then closes it by a pick or the close label.
  const auto open = [&](bool pick) {
    Seen seen;
    // ShowSubscriptionWindow does not return until the window closes. The timer is queued first
    // and fires inside that loop, the only place from which the open window can be looked at and
    // closed. The captured locals outlive it, as the call ends before this function does.
    QTimer::singleShot(0, m_owner.get(), [&] {
      auto* form = m_owner->findChild<Form2*>();
      if (!form) return;
      auto* list = form->findChild<QListWidget*>(QStringLiteral("lstFeeds"));
      // The first value goes into found, so found means that the window exists and is also the
      // active modal one.
      seen = {QApplication::activeModalWidget() == form, form->pos(), form->isModal(),
              list->count()};
      if (pick) {
        // Selects the last entry, standing in for the single click before a double click.
        list->setCurrentRow(list->count() - 1);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                           list->visualItemRect(list->currentItem()).center());
      } else {
        QTest::mouseClick(form->findChild<QWidget*>(QStringLiteral("Label3")), Qt::LeftButton);
      }
    });
    // The website callback is left empty, because the logo is not clicked here.
    const int result = subscriptions::ShowSubscriptionWindow(
        m_owner.get(), m_dialogs, m_folder->path().toStdString(), SetUrlBox(), {});
    return std::pair(result, seen);
  };

  const auto [closed, first] = open(false);
  QVERIFY(first.found);
  QCOMPARE(closed, int(QDialog::Rejected));
  QVERIFY(first.modal);
  QCOMPARE(first.entries, 1);
  const QRect frame = m_owner->frameGeometry();
  // With the owner at 100, 80 and 600 by 450 in size, x is 100 + 97 / 2 = 148 and y is 80 + 190 /
  // 2 = 175, with halves cut off.
  QCOMPARE(first.pos,
           QPoint(frame.x() + (frame.width() - 503) / 2, frame.y() + (frame.height() - 260) / 2));
  // The window must be gone after the call, or the next search for a child of this type could find
  // the old one.
  QVERIFY(m_owner->findChildren<Form2*>().isEmpty());
  QCOMPARE(m_txtRuvo->text(), QStringLiteral("http://old/rss"));

  // The file changes between two openings, and the second must list both entries. The blank before
  // the second URL must be gone from the picked one.
  WriteFile("\r\n\r\nFirst:::::http://f/rss\r\n\r\n\r\nSecond::::: http://s/rss\r\n");
  const auto [picked, second] = open(true);
  QVERIFY(second.found);
  QCOMPARE(picked, int(QDialog::Accepted));
  QCOMPARE(second.entries, 2);
  QCOMPARE(m_txtRuvo->text(), QStringLiteral("http://s/rss"));
  QVERIFY(m_owner->findChildren<Form2*>().isEmpty());
  QVERIFY(m_dialogs.messages.empty());
}

void TestForm2::longEntriesShowOnlyTheirLabelsWithoutScrollBar_data() {
  QTest::addColumn<QStringList>("labels");
  // Used first, last and in both rows, since a row as wide as its longest text would make the list
  // scroll.
  const QString wide = QStringLiteral(
      "A label far wider than the list of subscribed feeds, "
      "which goes on and on beyond its right edge");
  QTest::newRow("long first") << QStringList{wide, QStringLiteral("Short")};
  QTest::newRow("short first") << QStringList{QStringLiteral("Short"), wide};
  QTest::newRow("all short") << QStringList{QStringLiteral("One"), QStringLiteral("Two")};
  QTest::newRow("all long") << QStringList{wide, wide + wide};
}

void TestForm2::longEntriesShowOnlyTheirLabelsWithoutScrollBar() {
  QFETCH(QStringList, labels);
  QByteArray file;
  for (const QString& label : labels) file += "\r\n\r\n" + label.toUtf8() + ":::::http://a/rss\r\n";
  WriteFile(file);
  Open();
  QListWidget* list = List();
  QCOMPARE(list->count(), labels.size());
  // Text too long for its row is cut at the edge, without dots.
  QCOMPARE(list->textElideMode(), Qt::ElideNone);
  QVERIFY(!list->horizontalScrollBar()->isVisible());
  // Nothing to scroll sideways to: the URL stays out of reach too.
  QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
  const QFontMetrics metrics(list->font());
  for (int row = 0; row < list->count(); ++row) {
    const QRect rect = list->visualItemRect(list->item(row));
    // Each row starts at the left edge and is as wide as the viewport, whatever the length of its
    // label.
    QCOMPARE(rect.left(), 0);
    QCOMPARE(rect.width(), list->viewport()->width());
    // The blanks push the separator and the URL past the right edge.
    const QString shown = labels[row] + QString(200, QLatin1Char(' '));
    // Measured in the list's own font, the label with 200 blanks after it must be wider than the
    // row.
    QVERIFY(metrics.horizontalAdvance(shown) > rect.width());
  }
}

void TestForm2::onlyALeftDoubleClickPicks() {
  WriteFile("\r\n\r\nFirst:::::http://f/rss\r\n");
  Open();
  QListWidget* list = List();
  const QPoint at = list->visualItemRect(list->item(0)).center();
  // Selects the entry, so a right or middle double click would have something to pick if the
  // button were not checked.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    QTest::mouseDClick(list->viewport(), button, {}, at);
    QVERIFY(m_form->isVisible());
    QCOMPARE(m_txtRuvo->text(), QStringLiteral("http://old/rss"));
  }
  // Beside the entries too.
  QTest::mouseDClick(list->viewport(), Qt::RightButton, {},
                     QPoint(10, list->viewport()->height() - 5));
  QVERIFY(m_dialogs.messages.empty());
  // The same spot with the left button does pick, so it was the button that made the difference
  // above.
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  QCOMPARE(m_txtRuvo->text(), QStringLiteral("http://f/rss"));
  QVERIFY(!m_form->isVisible());
}

void TestForm2::legacyCodePageLinesListAndPickIntact_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("url");
  const QString cafe = QStringLiteral("Caf\u00E9");
  const QString url = QStringLiteral("http://127.0.0.1/caf\u00E9.xml");
  // E9 is the accented letter in Windows-1252. Followed by a colon or a dot it is not valid UTF-8,
  // which tells the two encodings apart.
  QTest::newRow("Windows-1252") << QByteArray(
                                       "\r\n\r\nCaf\xE9:::::http://127.0.0.1/caf\xE9.xml\r\n")
                                << cafe << url;
  // C3 A9 is the same letter in UTF-8, so both rows must give the same label and URL.
  QTest::newRow("UTF-8") << QByteArray(
                                "\r\n\r\nCaf\xC3\xA9:::::http://127.0.0.1/caf\xC3\xA9.xml\r\n")
                         << cafe << url;
}

void TestForm2::legacyCodePageLinesListAndPickIntact() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, label);
  QFETCH(QString, url);
  WriteFile(bytes);
  Open();
  QCOMPARE(List()->count(), 1);
  // toStdString gives UTF-8, so the row is compared as decoded text, whatever bytes the file
  // holds.
  QCOMPARE(List()->item(0)->text(), Entry(label.toStdString(), url.toStdString()));
  QVERIFY(m_dialogs.messages.empty());
  // An addition appends and leaves the bytes already there as they were.
  m_dialogs.answers = {QStringLiteral("New"), QStringLiteral("http://n/rss")};
  ClickAdd();
  // The old line keeps its own encoding. In the first case its E9 bytes must not be rewritten as
  // UTF-8 when the new entry is added.
  QCOMPARE(FileBytes(), bytes + "\r\n\r\nNew:::::http://n/rss\r\n");
  QCOMPARE(List()->count(), 2);
  // The addition has reloaded the list, so the old line is decoded a second time and must read the
  // same.
  QCOMPARE(List()->item(0)->text(), Entry(label.toStdString(), url.toStdString()));
  DoubleClickEntry(0);
  QCOMPARE(m_txtRuvo->text(), url);
  QVERIFY(!m_form->isVisible());
  // Picking an entry does not write to the file.
  QCOMPARE(FileBytes(), bytes + "\r\n\r\nNew:::::http://n/rss\r\n");
}

// Creates the QApplication that widgets need before it runs the tests.
QTEST_MAIN(TestForm2)
#include "test_form2.moc"

// SPDX-License-Identifier: MIT
#include <qpa/qwindowsysteminterface.h>
#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "buildsettings.h"
#include "common/widgets.h"
#include "pages/pages.h"
#include "shell/browserpane.h"
#include "shell/form1.h"
#include "tests/shell/jobends.h"
#include "tests/support/fakedialogs.h"
#include "tests/support/httpserver.h"
#include "tests/support/urlcatcher.h"
#include "tests/support/webenginetestmain.h"

using shell::BrowserPane;
using shell::Form1;
using testsupport::FakeDialogs;

namespace {

// Runs the whole window, Form1, against local feed files, a local HTTP server and fake dialogs
// that record their messages. Each test builds a Fixture; typically it puts an address into
// txtRuvo, starts a load by Label6_Click or a real input event, and waits with JobEnds before it
// looks at the list. A headline then takes the same path through lstRuvoHeads_DblClick to the page
// ruvo.htm and the pane. Some tests hold the server's answer back, so that something can happen
// while the load is still on its way.
QString DataFeed(const char* name) {
  return QStringLiteral(REZI_TEST_DATA_DIR "/feeds/") + QString::fromLatin1(name);
}

// A file that cannot be opened yields a marker text, so that it cannot pass for an empty page and
// shows up by name in a failed comparison.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList ListLines(const QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

// A pointer move without buttons over the widget, delivered as the
// application delivers one: to the widget if it tracks the mouse, else up to
// the first ancestor that does.
void MoveOver(QWidget* widget, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  // sendEvent delivers at once, so the caller can compare colours right after the move without
  // running the event loop.
  QApplication::sendEvent(widget, &move);
}

// The centre of the region of the image painted in the colour, or (-1, -1).
QPoint CentreOf(const QImage& image, QColor colour) {
  // Each matching pixel widens one bounding rectangle. The result is the middle of the area only
  // if the colour fills one solid block; two blocks would give a point between them. Colours must
  // match exactly.
  QRect found;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) == colour) found |= QRect(x, y, 1, 1);
    }
  }
  return found.isNull() ? QPoint(-1, -1) : found.center();
}

int CountOf(const QImage& image, QColor colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == colour;
  }
  return count;
}

// The format has no alpha channel and PNG loses nothing, so the pixels keep the exact colour that
// CountOf later looks for.
QByteArray Png(QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// A path of the server that answers with its body only once released (or
// after 20 s), so that a load stays on its way as long as a test needs.
class HeldFeed {
 public:
  HeldFeed(testsupport::HttpServer& server, const std::string& path, std::string body)
      : m_gate(std::make_shared<Gate>()) {
    // The handler holds its own share of the gate and its own copy of the body, so it does not
    // depend on this object. If nobody opens the gate, it answers after 20 seconds, and a failed
    // test cannot keep the server waiting for good.
    server.Handle(path, [gate = m_gate, body = std::move(body)](const testsupport::HttpRequest&) {
      std::unique_lock lock(gate->mutex);
      gate->opened.wait_for(lock, std::chrono::seconds(20), [&gate] { return gate->open; });
      return testsupport::HttpResponse{200, {}, body};
    });
  }
  // A failed check returns from the test early; releasing here still lets the waiting handler
  // finish.
  ~HeldFeed() { Release(); }
  HeldFeed(const HeldFeed&) = delete;
  HeldFeed& operator=(const HeldFeed&) = delete;

  void Release() const {
    {
      // The flag changes under the mutex, so the handler cannot miss it between its check and its
      // wait. It stays set: later requests to the path are answered at once, and a second Release
      // does no harm.
      const std::lock_guard lock(m_gate->mutex);
      m_gate->open = true;
    }
    m_gate->opened.notify_all();
  }

 private:
  // Shared with the handler, which may still run when the feed is gone.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
  };
  std::shared_ptr<Gate> m_gate;
};

void DoubleClickRow(QListWidget* list, int row) {
  // The rectangle is in the viewport's coordinates, so the events go to the viewport and not to
  // the list. A plain click comes first, as from a real mouse, and selects the row whose page the
  // double click opens.
  const QRect place = list->visualItemRect(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, place.center());
}

}  // namespace

// The helpers stand before the slots. Those that use QVERIFY or QCOMPARE return only from
// themselves when a check fails, so a test that must not go on after one asks
// QTest::currentTestFailed().
class TestForm1 : public QObject {
  Q_OBJECT

 private:
  // The window's controls, found by their names.
  struct Controls {
    // The pointers belong to the form and are valid only as long as it lives.
    explicit Controls(const Form1& form)
        : txtRuvo(Find<QLineEdit>(form, "txtRuvo")),
          lstRuvoHeads(Find<QListWidget>(form, "lstRuvoHeads")),
          wb1(Find<BrowserPane>(form, "wb1")),
          Frame1(Find<QWidget>(form, "Frame1")),
          Label1(Find<QLabel>(form, "Label1")),
          Label3(Find<QLabel>(form, "Label3")),
          Label5(Find<QLabel>(form, "Label5")),
          Label6(Find<QLabel>(form, "Label6")),
          Label7(Find<QLabel>(form, "Label7")),
          Label9(Find<QLabel>(form, "Label9")),
          Label11(Find<QLabel>(form, "Label11")),
          Label13(Find<QLabel>(form, "Label13")),
          Picture1(Find<QLabel>(form, "Picture1")),
          imglogo(Find<QLabel>(form, "imglogo")),
          lblHead(Find<QLabel>(form, "lblHead")),
          lblStBar(Find<QLabel>(form, "lblStBar")) {}
    template <typename T>
    static T* Find(const Form1& form, const char* name) {
      // The lookup needs both the object name and the type to match. A renamed control or one of
      // another type ends the whole run with its name, instead of a null pointer in some later
      // test.
      T* control = form.findChild<T*>(QString::fromLatin1(name));
      if (!control) qFatal("no control %s", name);
      return control;
    }
    QLineEdit* txtRuvo;
    QListWidget* lstRuvoHeads;
    BrowserPane* wb1;
    QWidget* Frame1;
    QLabel *Label1, *Label3, *Label5, *Label6, *Label7, *Label9, *Label11, *Label13, *Picture1;
    QLabel *imglogo, *lblHead, *lblStBar;
  };

  // A window over a fresh program folder, loaded as at start.
  struct Fixture {
    // The order of these members matters. The form is given the dialogs and the folder's path, and
    // the controls are looked up in the finished form. Destruction runs the other way, so the form
    // is gone before its dialogs and before the folder is deleted.
    QTemporaryDir folder;
    FakeDialogs dialogs;
    // Constructing the form does not do the load step: a test that wants the welcome page calls
    // form.Load() itself.
    Form1 form{dialogs, folder.path().toStdString()};
    Controls ui{form};
    QString Path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
  };

  // The control that holds the focus, counting the pane's inner widgets as
  // the pane.
  static QWidget* FocusStop(const Controls& ui) {
    // The ancestor check is needed because the engine gives the focus to a widget inside the pane.
    // Focus on a control that is not a stop is returned as it is, possibly null, and so fails the
    // caller's comparison.
    QWidget* focused = QApplication::focusWidget();
    for (QWidget* stop : {static_cast<QWidget*>(ui.txtRuvo), static_cast<QWidget*>(ui.Label6),
                          static_cast<QWidget*>(ui.lstRuvoHeads), static_cast<QWidget*>(ui.Label13),
                          static_cast<QWidget*>(ui.wb1), static_cast<QWidget*>(ui.Picture1),
                          static_cast<QWidget*>(ui.Label3)})
      if (focused == stop || (focused != nullptr && stop->isAncestorOf(focused))) return stop;
    return focused;
  }

  // Where the page in the pane holds its focus, as "focused link 0" (the
  // place among the page's links) or "none"; "focused" only while the page
  // has the focus; the empty text if the page does not answer in 20 s.
  static QString PageFocus(BrowserPane* pane) {
    // The answer comes later, through the event loop. The callback shares the string, so it may
    // still write to it after the wait below has given up and this function has returned.
    const auto place = std::make_shared<QString>();
    // The script runs in a world of its own, apart from the page's scripts. An active element that
    // is no link has index -1 and reads as none; with the first link active in a focused page the
    // answer is "focused link 0".
    pane->page()->runJavaScript(
        QStringLiteral("(document.hasFocus() ? 'focused ' : '') + ((i) => i < 0 ? 'none' : "
                       "'link ' + i)(Array.prototype.indexOf.call(document.links, "
                       "document.activeElement))"),
        QWebEngineScript::ApplicationWorld,
        [place](const QVariant& answer) { *place = answer.toString(); });
    if (!QTest::qWaitFor([&place] { return !place->isEmpty(); }, 20000)) return {};
    return *place;
  }

  // Presses Tab, or Shift+Tab backwards, from the control that holds the
  // focus. The page may take presses for its links first, as a browser does:
  // each press waits until the focus leaves the pane or the page moves its
  // own focus to a link. A page entered by Tab gives its first link the focus
  // at once, unless it had not loaded yet; a press goes only to a page that
  // has taken the focus.
  static void TabFrom(const Controls& ui, bool backwards) {
    // The focus widget is asked for at each press, since the focus may have moved to another inner
    // widget in between.
    const auto press = [&] {
      if (backwards) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      } else {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      }
    };
    const auto leftThePane = [&] { return FocusStop(ui) != ui.wb1; };
    // This has to be known before the press, because a press from another control may well move
    // the focus into the pane.
    const bool fromThePane = FocusStop(ui) == ui.wb1;
    // Outside the pane one press is enough. Inside it, a page with one link takes two: from
    // "focused none" the first press gives "focused link 0", and the second leaves the pane. The
    // fourth press without leaving is a failure.
    for (int presses = 1;; ++presses) {
      QString before;
      if (fromThePane) {
        QVERIFY2(QTest::qWaitFor(
                     [&] { return PageFocus(ui.wb1).startsWith(QLatin1String("focused")); }, 20000),
                 "the page in the pane did not take the focus in 20 s");
        // The place before the press is kept so that a change can be told from a page that has not
        // yet handled the key.
        before = PageFocus(ui.wb1);
      }
      press();
      if (!fromThePane) break;
      QElapsedTimer waited;
      waited.start();
      QString now = before;
      // The wait ends when the focus is outside the pane, or when the page names a link other than
      // the one before. A page focused on none is still on its way.
      while (!leftThePane() && (now == before || !now.startsWith(QLatin1String("focused link")))) {
        QVERIFY2(waited.elapsed() < 20000,
                 qPrintable(QStringLiteral("press %1 in the pane neither left it nor moved the "
                                           "page's focus to a link in 20 s (page focus: %2)")
                                .arg(presses)
                                .arg(now)));
        now = PageFocus(ui.wb1);
      }
      if (leftThePane()) break;
      QVERIFY2(presses < 4, "the pane kept the focus for four presses");
    }
  }

  // A feed of one headline whose description names, on the server, a style
  // sheet, a prefetch, a picture, a link with a ping (over a blue box), a form
  // (its button a green box), a frame, an object and an embed, and the
  // picture on disk at marker.
  static std::string PicturesFeed(const testsupport::HttpServer& server, const QString& marker) {
    // Each address is absolute, because the page that will name them is a local file.
    const auto at = [&](const char* path) { return server.Url(path); };
    // The boxes have plain colours and no text, so ClickWhereShown can find the link by its blue
    // and the button by its green. The picture is asked for in its natural size, 40 by 24, so that
    // its 960 pixels can be counted.
    const std::string description =
        "<link rel='stylesheet' href='" + at("/style.css") +
        "'>"
        "<link rel='prefetch' href='" +
        at("/prefetch") +
        "'>"
        "<img src='" +
        at("/pic.png") +
        "' width='40' height='24'>"
        "<img src='" +
        QUrl::fromLocalFile(marker).toString().toStdString() +
        "' width='8' height='8'>"
        "<a href='" +
        at("/story") + "' ping='" + at("/ping") +
        "'><div style='padding:12px 20px;background:#0000ff'></div></a>"
        "<form action='" +
        at("/form") +
        "' method='post'><button style='border:0;padding:0'>"
        "<div style='padding:12px 20px;background:#00ff00'></div></button></form>"
        "<iframe src='" +
        at("/frame") +
        "' width='8' height='8'></iframe>"
        "<object data='" +
        at("/object") +
        "' width='8' height='8'></object>"
        "<embed src='" +
        at("/embed") + "' width='8' height='8'>";
    // CDATA lets the description's tags travel through the XML as text, without escaping each
    // bracket.
    return "<rss><channel><item><title>Pictures</title><link>" + at("/story") +
           "</link><description><![CDATA[" + description +
           "]]></description></item></channel></rss>";
  }

  // Everything the page of PicturesFeed names on the server, less the story.
  static void ServeWhatThePageNames(testsupport::HttpServer& server, const QByteArray& picture) {
    // These paths get good answers, so a request for one of them would succeed and be listed; the
    // story is left out because its address should reach the system's browser and not the server.
    server.Serve("/pic.png", {200, {{"Content-Type", "image/png"}}, picture.toStdString()});
    server.Serve("/style.css", {200, {{"Content-Type", "text/css"}}, "p { margin: 0 }"});
    const testsupport::HttpResponse page{200, {{"Content-Type", "text/html"}}, "<p>fetched</p>"};
    for (const char* path : {"/frame", "/prefetch", "/ping", "/form", "/object", "/embed"})
      server.Serve(path, page);
  }

  // Whether the inotify watch saw nothing at all; closes it.
  static bool NothingOpened(int watch) {
    char events[4096];
    // The watch must be non-blocking: with no event queued, read then fails with EAGAIN, while an
    // event gives a positive count. The error number is saved before close, which could overwrite
    // it.
    const ssize_t read = ::read(watch, events, sizeof events);
    const int error = errno;
    ::close(watch);
    return read == -1 && error == EAGAIN;
  }

  // Clicks the centre of each colour as the pane shows it.
  static void ClickWhereShown(BrowserPane* pane, std::initializer_list<QColor> colours) {
    // A spot in the image is used as a spot on the input widget, which works while that widget
    // fills the pane and one image pixel is one widget pixel.
    QWidget* surface = pane->focusProxy();
    QVERIFY(surface);
    // The picture is taken once, before the first click, so all the spots come from the same state
    // of the page.
    const QImage shown = pane->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const QColor& target : colours) {
      const QPoint spot = CentreOf(shown, target);
      // CentreOf answers -1 for a colour that is not shown. The return leaves only this helper, so
      // the caller has to ask whether the test has failed.
      QVERIFY(spot.x() >= 0);
      QTest::mouseMove(surface, spot);
      QTest::mouseClick(surface, Qt::LeftButton, {}, spot);
    }
  }

  // The paths the server was asked for, each once, sorted.
  static QStringList PathsAsked(const testsupport::HttpServer& server) {
    // The engine may fetch in any order and more than once, so the list is sorted and cleared of
    // repeats before it is compared.
    QStringList asked;
    for (const testsupport::HttpRequest& request : server.Requests())
      asked << QString::fromStdString(request.path);
    asked.sort();
    asked.removeDuplicates();
    return asked;
  }

  // Idle means four things here: the arrow cursor, an empty status line, and the fetch link and
  // the headline list enabled again. A load sets all four otherwise while it runs.
  static void VerifyIdle(const Fixture& f) {
    QCOMPARE(f.form.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(f.ui.lblStBar->text(), QString());
    QVERIFY(f.ui.Label6->isEnabled());
    QVERIFY(f.ui.lstRuvoHeads->isEnabled());
  }

 private slots:
  void layoutFollowsTheTable() {
    Fixture f;
    Form1& form = f.form;
    const Controls& ui = f.ui;
    QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(form.size(), QSize(502, 360));
    // Equal limits mean that the window cannot be resized, so the positions below hold for its
    // whole life.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(ui.txtRuvo->geometry(), QRect(119, 37, 311, 25));
    QCOMPARE(ui.lstRuvoHeads->geometry(), QRect(119, 66, 311, 57));
    QCOMPARE(ui.wb1->geometry(), QRect(27, 138, 447, 137));
    QCOMPARE(ui.Label11->geometry(), QRect(-4, 13, 457, 2));
    QCOMPARE(ui.txtRuvo->text(), QString::fromUtf8(common::DefaultRuvoUrl));
    QCOMPARE(ui.Label6->text(), QStringLiteral("Vorch"));
    QCOMPARE(
        ui.Label6->toolTip(),
        QStringLiteral(
            "Click to grab the Specified RSS Ruvo (Return in the URL box; F5 or Ctrl+R again)"));
    QCOMPARE(ui.Label13->text(), QStringLiteral("Show Feeds"));
    QCOMPARE(ui.Label13->toolTip(),
             QStringLiteral("Click to Open the already Subscribed RSS Ruvo (Ctrl+Shift+S)"));
    QCOMPARE(ui.lstRuvoHeads->toolTip(),
             QStringLiteral("Double click on a headline to view the News item"));
    QCOMPARE(ui.Picture1->toolTip(), QStringLiteral("Visit Developer's Website"));
    QVERIFY(ui.Label9->text().endsWith(
        QString::fromStdString(pages::WebsiteLinkText(common::DeveloperWebsiteUrl))));
    QCOMPARE(ui.Label3->text(), QStringLiteral("X"));
    QCOMPARE(ui.Label6->palette().color(QPalette::WindowText),
             common::ToQColor(common::Colour::Highlight));
    QCOMPARE(ui.Label1->palette().color(QPalette::Window), QColor(Qt::black));
    QCOMPARE(ui.Label3->palette().color(QPalette::WindowText), QColor(0x70, 0x8B, 0xDE));
    QVERIFY(ui.Label6->font().underline());
    QCOMPARE(ui.Label6->font().pointSizeF(), 8.25);
    // The pane stays hidden until the load step, which this test leaves out.
    QVERIFY(ui.wb1->isHidden());
    // Frames lie over the pane, the icon over the caption strip.
    const QObjectList& order = form.children();
    // Qt paints siblings in the order of the child list, later ones on top. If the pane came after
    // Frame1, it would cover the frame; the same holds for the caption strip and the icon.
    QVERIFY(order.indexOf(ui.wb1) < order.indexOf(ui.Frame1));
    QVERIFY(order.indexOf(ui.Label1) < order.indexOf(ui.imglogo));
  }

  void tabKeepsTheOrderOfTheControls_data() {
    QTest::addColumn<QString>("shown");
    QTest::newRow("pane hidden, no welcome page") << QString();
    // This row and the next share their page; the test tells them apart by the row's name, and
    // here it does not wait for the page to load.
    QTest::newRow("welcome page on its way") << QStringLiteral("welcome.htm");
    QTest::newRow("welcome page") << QStringLiteral("welcome.htm");
    QTest::newRow("headline page") << QStringLiteral("ruvo.htm");
  }
  void tabKeepsTheOrderOfTheControls() {
    QFETCH(QString, shown);
    Fixture f;
    Form1& form = f.form;
    const Controls& ui = f.ui;
    // A folder in the place of welcome.htm makes writing that page fail, which leaves the pane
    // hidden and produces the one message counted at the end.
    if (shown.isEmpty()) QVERIFY(QDir(f.folder.path()).mkdir(QStringLiteral("welcome.htm")));
    form.Load();
    if (shown == QLatin1String("ruvo.htm")) {
      ui.txtRuvo->setText(DataFeed("three-items.xml"));
      form.Label6_Click();
      QVERIFY(JobEnds(form));
      ui.lstRuvoHeads->setCurrentRow(0);
      form.lstRuvoHeads_DblClick();
      QVERIFY(JobEnds(form));
    }
    form.ShowCentred();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    if (QTest::currentDataTag() != QLatin1String("welcome page on its way") && !shown.isEmpty()) {
      QTRY_COMPARE_WITH_TIMEOUT(ui.wb1->url(), QUrl::fromLocalFile(f.Path(shown.toLatin1())),
                                20000);
      // Only a page that is still loading will send the signal, so the wait depends on isLoading.
      // The spy exists before the question is asked, so an end that comes right after it is caught
      // too.
      QSignalSpy loaded(ui.wb1, &BrowserPane::loadFinished);
      if (ui.wb1->page()->isLoading()) QVERIFY(loaded.wait(20000));
    }

    // Round from the URL box and back to it, each way; a hidden pane takes
    // no turn.
    QList<QWidget*> round{ui.txtRuvo, ui.Label6,   ui.lstRuvoHeads, ui.Label13,
                          ui.wb1,     ui.Picture1, ui.Label3,       ui.txtRuvo};
    // The hidden pane drops out of the round, which leaves six stops and the return to the URL
    // box.
    if (shown.isEmpty()) round.removeOne(ui.wb1);
    for (const bool backwards : {false, true}) {
      ui.txtRuvo->setFocus();
      for (int i = 1; i < round.size(); ++i) {
        // Backwards the list is read from its end. With eight entries, i = 1 expects round[6], the
        // close label, and i = 7 expects round[0], the URL box again.
        QWidget* expected = backwards ? round[round.size() - 1 - i] : round[i];
        TabFrom(ui, backwards);
        // A failed check inside TabFrom returns only from there; without this line the round would
        // go on with the focus in the wrong place.
        if (QTest::currentTestFailed()) return;
        QCOMPARE(FocusStop(ui), expected);
      }
    }
    QVERIFY(f.dialogs.messages.size() == (shown.isEmpty() ? 1u : 0u));
  }

  void loadStepWritesTheWelcomePageAndShowsThePane() {
    Fixture f;
    f.form.Load();
    QVERIFY(f.dialogs.messages.empty());
    QCOMPARE(f.ui.lblHead->text(), QStringLiteral("Rezi Duveruv"));
    QVERIFY(!f.ui.imglogo->pixmap().isNull());
    // The file is read right after Load returns, so the page has to be written by then; only the
    // pane's address may follow later.
    QCOMPARE(FileBytes(f.Path("welcome.htm")),
             QByteArray::fromStdString(pages::WelcomePageText(common::DeveloperWebsiteUrl)));
    QVERIFY(!f.ui.wb1->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(f.ui.wb1->url(), QUrl::fromLocalFile(f.Path("welcome.htm")), 20000);
  }

  void unwritableWelcomePageLeavesThePaneHiddenForTheRun() {
    Fixture f;
    // A folder of that name cannot be opened for writing, so the load step meets a real failure of
    // the file system.
    QVERIFY(QDir(f.folder.path()).mkdir(QStringLiteral("welcome.htm")));
    f.form.Load();
    QCOMPARE(f.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(f.dialogs.messages[0].title, QStringLiteral("Rezi Duveruv " REZI_VERSION_TEXT));
    QVERIFY(f.dialogs.messages[0].text.startsWith(QStringLiteral("Error : ")));
    // The prefix "Error : " is eight characters long, so a longer text means that a reason follows
    // it.
    QVERIFY(f.dialogs.messages[0].text.size() > 8);
    QCOMPARE(f.dialogs.messages[0].icon, common::MessageIcon::Critical);
    QCOMPARE(f.ui.lblHead->text(), QStringLiteral("Rezi Duveruv"));
    QVERIFY(f.ui.wb1->isHidden());

    // Headline pages are still written and sent to the hidden pane; the
    // window keeps its native window (on a window system that has them).
    f.form.ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    // The handle is kept to show later that sending pages to the hidden pane did not make the
    // window system window anew.
    const WId nativeWindow = f.form.winId();
    f.ui.txtRuvo->setText(DataFeed("three-items.xml"));
    f.form.Label6_Click();
    QVERIFY(JobEnds(f.form));
    DoubleClickRow(f.ui.lstRuvoHeads, 0);
    QVERIFY(JobEnds(f.form));
    // Still the one message from the load step: opening the headline must add none.
    QCOMPARE(f.dialogs.messages.size(), std::size_t{1});
    QVERIFY(QFile::exists(f.Path("ruvo.htm")));
    QTRY_COMPARE_WITH_TIMEOUT(f.ui.wb1->url(), QUrl::fromLocalFile(f.Path("ruvo.htm")), 20000);
    // The page is allowed to finish and the remaining events are handled first, because something
    // that shows the pane at the end of a load would act only then.
    QSignalSpy loaded(f.ui.wb1, &BrowserPane::loadFinished);
    if (f.ui.wb1->page()->isLoading()) QVERIFY(loaded.wait(20000));
    QCoreApplication::processEvents();
    QVERIFY(f.ui.wb1->isHidden());
    QCOMPARE(f.form.winId(), nativeWindow);
  }

  void fetchLinkListsTheFeedAndReturnsToIdle() {
    Fixture f;
    f.ui.txtRuvo->setText(DataFeed("three-items.xml"));
    // A real click on the label, where most tests call the handler, so the way from the mouse to
    // the load is covered as well.
    QTest::mouseClick(f.ui.Label6, Qt::LeftButton);
    QVERIFY(JobEnds(f.form));
    QVERIFY(f.dialogs.messages.empty());
    QCOMPARE(ListLines(f.ui.lstRuvoHeads),
             (QStringList{QStringLiteral("First & foremost"), QStringLiteral("Second story"),
                          QStringLiteral("Third story")}));
    VerifyIdle(f);
    // Rows count from 0, so this is the second headline, and its details must match the second
    // line of the list.
    const feeds::HeadlineDetails second = f.form.GetHeadlineDetails(1);
    QCOMPARE(second.Link, std::string("http://127.0.0.1/second"));
    QCOMPARE(second.DateText, std::string("2026-12-21T11:00:00Z"));

    // A second load replaces the list whole.
    f.ui.txtRuvo->setText(DataFeed("missing-title.xml"));
    f.form.Label6_Click();
    QVERIFY(JobEnds(f.form));
    QCOMPARE(ListLines(f.ui.lstRuvoHeads),
             (QStringList{QStringLiteral("Kept one"), QStringLiteral("no title"),
                          QStringLiteral("Never listed")}));
  }

  // Titles outside Latin-1 reach the list as the feed writes them, in UTF-8:
  // read back from the list and from its model as the window shows them.
  void worldTitlesReachTheListAsWritten() {
    const QStringList titles{
        QStringLiteral("東京の天気は晴れ、北京は雪"),
        QStringLiteral("한국어 뉴스: 오늘의 소식"),
        QStringLiteral("Crème brûlée for Zoë and the naïve señor"),
        QStringLiteral("Rain 🌧️ later, 👩‍💻 at work 🇯🇵"),
    };
    // toStdString gives UTF-8, which is what the XML declaration names. The titles hold no markup
    // characters, so they can be put between the tags unescaped.
    std::string items;
    for (const QString& title : titles)
      items += "<item><title>" + title.toStdString() + "</title></item>";
    testsupport::HttpServer server;
    server.Serve("/world.xml", {200,
                                {{"Content-Type", "application/rss+xml"}},
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss><channel>" +
                                    items + "</channel></rss>"});
    Fixture f;
    f.ui.txtRuvo->setText(QString::fromStdString(server.Url("/world.xml")));
    f.form.Label6_Click();
    QVERIFY(JobEnds(f.form));
    QTRY_COMPARE_WITH_TIMEOUT(f.ui.lstRuvoHeads->count(), int(titles.size()), 20000);
    QVERIFY(f.dialogs.messages.empty());
    QCOMPARE(ListLines(f.ui.lstRuvoHeads), titles);
    const QAbstractItemModel* model = f.ui.lstRuvoHeads->model();
    for (int row = 0; row < int(titles.size()); ++row)
      QCOMPARE(model->data(model->index(row, 0), Qt::DisplayRole).toString(), titles.at(row));
    VerifyIdle(f);
  }

  void loadingStateHoldsUserInputUntilTheLoadEnds() {
    testsupport::HttpServer server;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    QFile feed(DataFeed("three-items.xml"));
    QVERIFY(feed.open(QIODevice::ReadOnly));
    const std::string body = feed.readAll().toStdString();
    // The handler runs apart from the test's own thread, so the flag is guarded by the mutex.
    // After 20 seconds it answers in any case.
    server.Handle("/slow.xml", [&](const testsupport::HttpRequest&) {
      std::unique_lock lock(mutex);
      released.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
      return testsupport::HttpResponse{200, {}, body};
    });

    Fixture f;
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    f.ui.txtRuvo->setText(QString::fromStdString(server.Url("/slow.xml")));
    bool sawLoadingState = false;
    // The callback runs from the event loop that JobEnds turns, 100 milliseconds into the load.
    // That it runs at all while the feed is held shows that the load does not block the window.
    QTimer::singleShot(100, &f.form, [&] {
      Form1& form = f.form;
      const Controls& ui = f.ui;
      // The state is stored in a flag and checked later, because a failed QVERIFY in here would
      // leave only the lambda.
      sawLoadingState = ui.lblStBar->text() == QStringLiteral("Loading Ruvo") &&
                        form.cursor().shape() == Qt::WaitCursor && !ui.Label6->isEnabled() &&
                        !ui.lstRuvoHeads->isEnabled() && ui.lstRuvoHeads->count() == 0;
      // A click on the fetch link while the feed is on its way, as the window
      // system would deliver it.
      QWindow* window = form.windowHandle();
      const QPoint at = ui.Label6->geometry().center();
      const QPoint global = form.mapToGlobal(at);
      // Asynchronous delivery queues the press and the release as the platform would, so the
      // window handles them after this callback and decides by its own state what to do with them.
      QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
          window, at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
      QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
          window, at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
    });
    // The feed comes once the click has reached the window, so that the click
    // falls within the load.
    struct OnRelease : QObject {
      std::function<void()> then;
      bool eventFilter(QObject*, QEvent* event) override {
        // The filter sits on the application and can see one release several times, on its way
        // through the window and its widgets. The exchange empties the function before calling it,
        // so the feed is released once. Returning false lets the click go on to the window.
        if (event->type() == QEvent::MouseButtonRelease && then) std::exchange(then, nullptr)();
        return false;
      }
    } onRelease;
    onRelease.then = [&] {
      {
        std::lock_guard lock(mutex);
        release = true;
      }
      released.notify_all();
    };
    qApp->installEventFilter(&onRelease);
    f.form.Label6_Click();
    QVERIFY(JobEnds(f.form));
    qApp->removeEventFilter(&onRelease);
    QVERIFY(sawLoadingState);
    QCOMPARE(f.ui.lstRuvoHeads->count(), 3);
    VerifyIdle(f);
    // Anything that the click might have queued gets its turn here, before the requests are
    // counted.
    QCoreApplication::processEvents();
    // The click during the load started nothing: one fetch only.
    QCOMPARE(server.Requests().size(), std::size_t{1});
    QVERIFY(f.dialogs.messages.empty());
  }

  // A start while a load is on its way does nothing, and the list is the
  // first load's: by an event queued before that load began (which reaches
  // the window once it is busy) and by a direct call of a handler.
  void secondStartWhileBusyIsRefused_data() {
    QTest::addColumn<QString>("start");
    QTest::newRow("queued click on Vorch") << QStringLiteral("click");
    QTest::newRow("queued Return in the URL box") << QStringLiteral("return");
    QTest::newRow("direct call of the Vorch handler") << QStringLiteral("fetch handler");
    QTest::newRow("direct call of the headline handler") << QStringLiteral("headline handler");
  }
  void secondStartWhileBusyIsRefused() {
    QFETCH(QString, start);
    testsupport::HttpServer server;
    const HeldFeed held(server, "/held.xml", FileBytes(DataFeed("three-items.xml")).toStdString());
    Fixture f;
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    f.ui.txtRuvo->setText(QString::fromStdString(server.Url("/held.xml")));

    // Both kinds of input are queued before the load begins, and nothing runs the event loop until
    // it is under way. They therefore meet a busy window, although they were made while it was
    // idle.
    if (start == QLatin1String("click")) {
      QWindow* window = f.form.windowHandle();
      const QPoint at = f.ui.Label6->geometry().center();
      const QPoint global = f.form.mapToGlobal(at);
      QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
          window, at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
      QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
          window, at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
    } else if (start == QLatin1String("return")) {
      f.ui.txtRuvo->setFocus();
      // A posted event belongs to Qt, which deletes it after delivery, so it must come from new
      // and is not deleted here.
      QCoreApplication::postEvent(f.ui.txtRuvo,
                                  new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
      QCoreApplication::postEvent(
          f.ui.txtRuvo, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
    }
    // The direct call overtakes the queued input and starts the only load that may happen.
    f.form.Label6_Click();
    QVERIFY(f.form.Busy());
    if (start == QLatin1String("click")) {
      // Only the queue in question is emptied, here and in the next branch, and not the whole
      // event loop.
      QWindowSystemInterface::flushWindowSystemEvents();
    } else if (start == QLatin1String("return")) {
      QCoreApplication::sendPostedEvents(f.ui.txtRuvo);
    } else if (start == QLatin1String("fetch handler")) {
      f.form.Label6_Click();
    } else {
      f.form.lstRuvoHeads_DblClick();
    }
    // The window must still be in the first load, with its status text unchanged, since the server
    // has not answered yet.
    QVERIFY(f.form.Busy());
    QCOMPARE(f.ui.lblStBar->text(), QStringLiteral("Loading Ruvo"));

    held.Release();
    QVERIFY(JobEnds(f.form));
    QCOMPARE(ListLines(f.ui.lstRuvoHeads),
             (QStringList{QStringLiteral("First & foremost"), QStringLiteral("Second story"),
                          QStringLiteral("Third story")}));
    QCOMPARE(f.form.GetHeadlineDetails(2).Link, std::string("http://127.0.0.1/third"));
    // A second start would show as a second request, and an opened headline as the page file
    // checked below.
    QCOMPARE(server.Requests().size(), std::size_t{1});
    QVERIFY(f.dialogs.messages.empty());
    QVERIFY(!QFile::exists(f.Path("ruvo.htm")));
    VerifyIdle(f);
  }

  // While a headline's page is on its way, another headline or a load does
  // nothing: the page and the list stay the first headline's.
  void startWhileAHeadlinePageIsOnItsWayIsRefused() {
    Fixture f;
    f.ui.txtRuvo->setText(DataFeed("three-items.xml"));
    f.form.Label6_Click();
    QVERIFY(JobEnds(f.form));
    const QStringList listed = ListLines(f.ui.lstRuvoHeads);
    f.ui.lstRuvoHeads->setCurrentRow(0);
    f.form.lstRuvoHeads_DblClick();
    // The window is busy as soon as the handler returns, so the calls that follow fall into the
    // time of the first page.
    QVERIFY(f.form.Busy());
    f.ui.lstRuvoHeads->setCurrentRow(1);
    f.form.lstRuvoHeads_DblClick();
    f.ui.txtRuvo->setText(DataFeed("missing-title.xml"));
    f.form.Label6_Click();
    QVERIFY(JobEnds(f.form));
    // Row 1 is the current one by now, but the page must be that of row 0, which was current when
    // the first double click was handled.
    QCOMPARE(FileBytes(f.Path("ruvo.htm")),
             QByteArray::fromStdString(pages::HeadlinePageText(f.form.GetHeadlineDetails(0))));
    QCOMPARE(ListLines(f.ui.lstRuvoHeads), listed);
    QVERIFY(f.dialogs.messages.empty());
    QTRY_COMPARE_WITH_TIMEOUT(f.ui.wb1->url(), QUrl::fromLocalFile(f.Path("ruvo.htm")), 20000);
  }

  // A window destroyed during its load stops the load and waits for it; what
  // the load would have delivered never reaches the window.
  void windowDestroyedDuringALoadStopsIt() {
    testsupport::HttpServer server;
    const HeldFeed held(server, "/held.xml", FileBytes(DataFeed("three-items.xml")).toStdString());
    // The fixture is on the heap so that the test can choose the moment when the window goes.
    auto f = std::make_unique<Fixture>();
    f->ui.txtRuvo->setText(QString::fromStdString(server.Url("/held.xml")));
    f->form.Label6_Click();
    // The request has to have reached the server first; otherwise the load might be stopped before
    // it had really begun.
    QTRY_VERIFY_WITH_TIMEOUT(!server.Requests().empty(), 20000);
    // The answer is still held at this point, so the destructor cannot count on the feed arriving.
    f.reset();
    held.Release();
    // A delivery still queued for the destroyed window would be handled here and would touch freed
    // memory, which is what the test looks for.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }

  void failedLoadsReportAndReturnToIdle_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("listed");
    // The headline read before the failing one stays in the list, so a failed load need not leave
    // it empty.
    QTest::newRow("title past the bound")
        << DataFeed("title-too-large.xml") << QStringList{QStringLiteral("Kept one")};
    QTest::newRow("missing file") << DataFeed("no-such-feed.xml") << QStringList{};
    // A build script serves as a file that exists and can be read but is not XML.
    QTest::newRow("not well-formed")
        << QStringLiteral(REZI_TEST_DATA_DIR "/../CMakeLists.txt") << QStringList{};
  }
  void failedLoadsReportAndReturnToIdle() {
    QFETCH(QString, source);
    QFETCH(QStringList, listed);
    Fixture f;
    f.ui.txtRuvo->setText(source);
    f.form.Label6_Click();
    QVERIFY(JobEnds(f.form));
    QCOMPARE(f.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(f.dialogs.messages[0].title, QStringLiteral("Rezi Duveruv " REZI_VERSION_TEXT));
    QVERIFY(f.dialogs.messages[0].text.startsWith(QStringLiteral("Error : ")));
    QCOMPARE(f.dialogs.messages[0].icon, common::MessageIcon::Critical);
    QCOMPARE(ListLines(f.ui.lstRuvoHeads), listed);
    VerifyIdle(f);
  }

  void loadPastItsDeadlineEndsIdleAndTheWindowKeepsPainting() {
    // A server that never sends the body it announced: the load runs into its
    // deadline whatever the parser.
    testsupport::HttpServer server;
    server.Stall("/hangs.xml");
    Fixture f;
    feeds::LoadOptions options;
    // Two seconds are long enough for the two timers below, at 300 and 1200 milliseconds, to fire
    // within the load.
    options.deadline = std::chrono::seconds(2);
    f.form.SetLoadOptions(options);
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    // A good load comes first, so that there are earlier items to compare with after the failed
    // one.
    f.ui.txtRuvo->setText(DataFeed("three-items.xml"));
    f.form.Label6_Click();
    QVERIFY(JobEnds(f.form));
    QCOMPARE(f.ui.lstRuvoHeads->count(), 3);

    // Paints of the status line, asked for while the load runs.
    struct PaintCounter : QObject {
      int paints = 0;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
      }
    } counter;
    f.ui.lblStBar->installEventFilter(&counter);
    int paintsWhileLoading = 0;
    bool sawLoadingState = false;
    // The update is asked for at 300 milliseconds and the paints are read at 1200. A window that
    // waited for the load without running its events would have painted nothing by then.
    QTimer::singleShot(300, &f.form, [&] { f.ui.lblStBar->update(); });
    QTimer::singleShot(1200, &f.form, [&] {
      sawLoadingState = f.ui.lblStBar->text() == QStringLiteral("Loading Ruvo");
      paintsWhileLoading = counter.paints;
    });
    f.ui.txtRuvo->setText(QString::fromStdString(server.Url("/hangs.xml")));
    QElapsedTimer took;
    took.start();
    f.form.Label6_Click();
    QVERIFY(JobEnds(f.form));
    // The lower bound shows that the load ran until its deadline, the upper one that it was
    // stopped there and did not wait for the server.
    QVERIFY(took.elapsed() >= 2000);
    QVERIFY2(took.elapsed() < 15000, qPrintable(QString::number(took.elapsed())));
    QVERIFY(sawLoadingState);
    QVERIFY(paintsWhileLoading > 0);
    QCOMPARE(f.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(f.dialogs.messages[0].text,
             QStringLiteral("Error : Reading the feed took longer than 2 seconds and was stopped"));
    VerifyIdle(f);
    // The list is emptied when a load starts, while the details behind it are replaced only later,
    // which is why the next check still finds the earlier link.
    QCOMPARE(f.ui.lstRuvoHeads->count(), 0);
    // The load failed before the table was rebuilt: the previous items stay.
    QCOMPARE(f.form.GetHeadlineDetails(1).Link, std::string("http://127.0.0.1/second"));
    const int paintsBefore = counter.paints;
    f.ui.lblStBar->update();
    QTRY_VERIFY(counter.paints > paintsBefore);
  }

  void wrongRootListsNothingAndSaysWhatTheDocumentIs() {
    Fixture f;
    QFile feed(f.Path("note.xml"));
    QVERIFY(feed.open(QIODevice::WriteOnly));
    feed.write("<note><item><title>x</title></item></note>");
    // The file is closed before the load, so that its content is on disk when the window reads it.
    feed.close();
    f.ui.txtRuvo->setText(feed.fileName());
    f.form.Label6_Click();
    QVERIFY(JobEnds(f.form));
    QCOMPARE(f.dialogs.messages.size(), std::size_t{1});
    // The message has to name the file, the root element that was found and the ones that were
    // expected, so that the reader can see what to change.
    QCOMPARE(f.dialogs.messages[0].text,
             "Error : " + feed.fileName() +
                 " is not a feed: its root element is note, not the rss, RDF or feed element of "
                 "an RSS or Atom feed. Give the address of a feed instead.");
    QCOMPARE(f.dialogs.messages[0].icon, common::MessageIcon::Critical);
    QCOMPARE(f.ui.lstRuvoHeads->count(), 0);
    VerifyIdle(f);
  }

  void returnOrEnterInTheUrlBoxFetches() {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
      // Each key gets a fresh window, so three headlines after the second key cannot be left over
      // from the first.
      Fixture f;
      f.ui.txtRuvo->setText(DataFeed("three-items.xml"));
      f.form.show();
      // Key_Enter is the one on the number pad, and it comes with the keypad modifier; a handler
      // that accepts only an unmodified key would miss it.
      QTest::keyClick(f.ui.txtRuvo, key,
                      key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
      QVERIFY(JobEnds(f.form));
      QCOMPARE(f.ui.lstRuvoHeads->count(), 3);
      QVERIFY(f.dialogs.messages.empty());
      VerifyIdle(f);
    }
  }

  void doubleClickWritesThePageAndNavigates() {
    Fixture f;
    f.ui.txtRuvo->setText(DataFeed("three-items.xml"));
    f.form.Label6_Click();
    QVERIFY(JobEnds(f.form));
    f.form.show();
    DoubleClickRow(f.ui.lstRuvoHeads, 2);
    QVERIFY(JobEnds(f.form));
    QVERIFY(f.dialogs.messages.empty());
    const QByteArray page = FileBytes(f.Path("ruvo.htm"));
    QCOMPARE(page,
             QByteArray::fromStdString(pages::HeadlinePageText(f.form.GetHeadlineDetails(2))));
    // The comparison above uses the program's own page text on both sides. This one pins down the
    // words that stand in for a detail the third headline lacks.
    QVERIFY(page.contains("Not Available in Ruvo"));
    QTRY_COMPARE_WITH_TIMEOUT(f.ui.wb1->url(), QUrl::fromLocalFile(f.Path("ruvo.htm")), 20000);
  }

  void longTitlesAreCutWithAnEllipsisWithoutScrollBar_data() {
    QTest::addColumn<QStringList>("titles");
    const QString wide = QStringLiteral(
        "A headline far wider than the list, as newspapers write them, which goes on and on");
    // The order of long and short titles matters because a list with uniform item sizes measures
    // its first item and uses that size for the others. A short first title must not make the rows
    // narrow, nor a long one make them wide.
    QTest::newRow("long first") << QStringList{wide, QStringLiteral("Short"), wide};
    QTest::newRow("short first") << QStringList{QStringLiteral("Short"), wide, wide};
    QTest::newRow("all short") << QStringList{QStringLiteral("One"), QStringLiteral("Two")};
    QTest::newRow("all long") << QStringList{wide, wide + wide};
  }
  void longTitlesAreCutWithAnEllipsisWithoutScrollBar() {
    QFETCH(QStringList, titles);
    Fixture f;
    QString items;
    for (const QString& title : titles)
      items += QStringLiteral("<item><title>%1</title></item>").arg(title);
    QFile feed(f.Path("wide.xml"));
    QVERIFY(feed.open(QIODevice::WriteOnly));
    feed.write(QStringLiteral("<rss><channel>%1</channel></rss>").arg(items).toUtf8());
    feed.close();
    f.ui.txtRuvo->setText(f.Path("wide.xml"));
    f.form.Label6_Click();
    QVERIFY(JobEnds(f.form));
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    QListWidget* list = f.ui.lstRuvoHeads;
    QCOMPARE(ListLines(list), titles);
    QVERIFY(list->uniformItemSizes());
    QCOMPARE(list->textElideMode(), Qt::ElideRight);
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    // A maximum of 0 means there is nothing to scroll sideways, which a bar that is merely hidden
    // would not show.
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
    // Every row ends at the right edge, so a longer title is elided there.
    for (int row = 0; row < list->count(); ++row) {
      const QRect rect = list->visualItemRect(list->item(row));
      QCOMPARE(rect.left(), 0);
      QCOMPARE(rect.width(), list->viewport()->width());
    }
  }

  void onlyALeftDoubleClickOpensAHeadline() {
    Fixture f;
    f.ui.txtRuvo->setText(DataFeed("three-items.xml"));
    f.form.Label6_Click();
    QVERIFY(JobEnds(f.form));
    f.form.show();
    QListWidget* list = f.ui.lstRuvoHeads;
    const QPoint at = list->visualItemRect(list->item(1)).center();
    // The row is selected by a plain left click first, so that a double click with another button
    // would have a headline to open if it were accepted.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
      QTest::mouseDClick(list->viewport(), button, {}, at);
      QVERIFY(!QFile::exists(f.Path("ruvo.htm")));
    }
    // Nor beside the headlines, where a left one reports the missing details.
    list->clearSelection();
    // Nothing is selected now, and a left double click would report the missing details. An empty
    // message list therefore means that the right button never reached the handler.
    QTest::mouseDClick(list->viewport(), Qt::RightButton, {}, QPoint(5, list->height() - 8));
    QVERIFY(f.dialogs.messages.empty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QVERIFY(JobEnds(f.form));
    QVERIFY(f.dialogs.messages.empty());
    QCOMPARE(FileBytes(f.Path("ruvo.htm")),
             QByteArray::fromStdString(pages::HeadlinePageText(f.form.GetHeadlineDetails(1))));
  }

  void headlinePageShowsWebPicturesAndFetchesNothingElse() {
    testsupport::UrlCatcher catcher({QStringLiteral("http"), QStringLiteral("https")});
    testsupport::HttpServer server;
    const QColor magenta(0xFF, 0x00, 0xFF), blue(0x00, 0x00, 0xFF), green(0x00, 0xFF, 0x00);
    const QByteArray picture = Png(QSize(40, 24), magenta);
    ServeWhatThePageNames(server, picture);
    const auto at = [&](const char* path) { return server.Url(path); };

    Fixture f;
    // A picture on disk that the page names; an inotify watch sees any open.
    const QString marker = f.Path("marker.png");
    {
      QFile file(marker);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // The block ends here and closes the file before the watch is set, so the test's own writing
      // is not among the events.
      file.write(picture);
    }
    // Non-blocking, because NothingOpened reads from it when there should be nothing to read.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(inotify_add_watch(watch, marker.toLocal8Bit().constData(), IN_OPEN | IN_ACCESS) >= 0);

    // The feed is served only now because its text holds the address of the marker file, which
    // depends on the fixture's folder.
    server.Serve("/feed.xml", PicturesFeed(server, marker));

    Form1& form = f.form;
    const Controls& ui = f.ui;
    form.Load();
    form.ShowCentred();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ui.txtRuvo->setText(QString::fromStdString(at("/feed.xml")));
    form.Label6_Click();
    QVERIFY(JobEnds(form));
    QSignalSpy loaded(ui.wb1, &BrowserPane::loadFinished);
    ui.lstRuvoHeads->setCurrentRow(0);
    form.lstRuvoHeads_DblClick();
    QVERIFY(JobEnds(form));
    QVERIFY(f.dialogs.messages.empty());
    QTRY_COMPARE_WITH_TIMEOUT(ui.wb1->url(), QUrl::fromLocalFile(f.Path("ruvo.htm")), 20000);
    // The pane may still have been busy with the welcome page when the spy was made. The test
    // therefore asks for the headline page's address first, then for a finished load with none
    // running.
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && !ui.wb1->page()->isLoading(), 20000);

    // The picture is fetched and painted, whole.
    QTRY_VERIFY_WITH_TIMEOUT(CountOf(ui.wb1->grab().toImage(), magenta) >= 40 * 24, 20000);
    // A click on the link and on the form's button: the link goes to the
    // system's browser, without its ping; the form sends nothing.
    ClickWhereShown(ui.wb1, {blue, green});
    // The clicks are made in a helper, so its failed checks have to be noticed here.
    if (QTest::currentTestFailed()) return;
    QTRY_VERIFY_WITH_TIMEOUT(catcher.urls.contains(QUrl(QString::fromStdString(at("/story")))),
                             20000);
    // Requests that should not be made give no sign to wait for. A ping or a sent form gets this
    // time to reach the server before its paths are compared.
    QTest::qWait(1500);

    // A field's style sheet is cut with its link element.
    QCOMPARE(PathsAsked(server),
             (QStringList{QStringLiteral("/feed.xml"), QStringLiteral("/pic.png")}));
    // The pane wrote nothing of its own beside the pages and the reading store.
    QCOMPARE(
        QDir(f.folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList{QStringLiteral("marker.png"), QStringLiteral("reading.db"),
                     QStringLiteral("reading.db-shm"), QStringLiteral("reading.db-wal"),
                     QStringLiteral("ruvo.htm"), QStringLiteral("welcome.htm")}));
    // The watch is read last, so it covers the loading, the painting and the clicks.
    QVERIFY2(NothingOpened(watch), "the picture on disk was opened");
  }

  void pageThatCannotBeWrittenIsReportedWithItsReason() {
    Fixture f;
    // A folder of that name makes opening the page for writing fail with EISDIR, so the expected
    // reason is known.
    QVERIFY(QDir(f.folder.path()).mkdir(QStringLiteral("ruvo.htm")));
    f.ui.txtRuvo->setText(DataFeed("three-items.xml"));
    f.form.Label6_Click();
    QVERIFY(JobEnds(f.form));
    f.form.show();
    DoubleClickRow(f.ui.lstRuvoHeads, 1);
    QVERIFY(JobEnds(f.form));
    QCOMPARE(f.dialogs.messages.size(), std::size_t{1});
    const QString path = f.Path("ruvo.htm");
    QCOMPARE(f.dialogs.messages[0].text, QStringLiteral("Error : cannot open ") + path +
                                             QStringLiteral(": ") +
                                             QString::fromLocal8Bit(std::strerror(EISDIR)));
    QCOMPARE(f.dialogs.messages[0].title, QStringLiteral("Rezi Duveruv " REZI_VERSION_TEXT));
    QCOMPARE(f.dialogs.messages[0].icon, common::MessageIcon::Critical);
    // The folder must still be there: the program may not clear it away to make room for its page.
    QVERIFY(QFileInfo(path).isDir());
    // The load step was left out, so an empty address means that the failed page was never sent to
    // the pane.
    QVERIFY(f.ui.wb1->url().isEmpty());
  }

  void headlineWithoutLinkOrDescriptionOpens_data() {
    QTest::addColumn<QByteArray>("item");
    // Each row leaves out one of the three elements, and the page must open without a message all
    // the same.
    QTest::newRow("no link") << QByteArray("<title>t</title><description>d</description>");
    QTest::newRow("no description") << QByteArray("<title>t</title><link>http://x/</link>");
    QTest::newRow("no title") << QByteArray("<description>d</description>");
  }
  void headlineWithoutLinkOrDescriptionOpens() {
    QFETCH(QByteArray, item);
    Fixture f;
    QFile feed(f.Path("feed.xml"));
    QVERIFY(feed.open(QIODevice::WriteOnly));
    feed.write("<rss><channel><item>" + item + "</item></channel></rss>");
    feed.close();
    f.ui.txtRuvo->setText(feed.fileName());
    f.form.Label6_Click();
    QVERIFY(JobEnds(f.form));
    QCOMPARE(f.ui.lstRuvoHeads->count(), 1);
    f.form.show();
    DoubleClickRow(f.ui.lstRuvoHeads, 0);
    QVERIFY(JobEnds(f.form));
    QVERIFY(f.dialogs.messages.empty());
    // The details come from the window itself, so the test does not fix the words used for the
    // missing part.
    QCOMPARE(FileBytes(f.Path("ruvo.htm")),
             QByteArray::fromStdString(pages::HeadlinePageText(f.form.GetHeadlineDetails(0))));
  }

  void doubleClickWithoutSelectionShowsTheFixedMessage() {
    Fixture f;
    f.form.show();
    QTest::mouseDClick(f.ui.lstRuvoHeads->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    // The message is there as soon as the event returns, so no JobEnds is needed; the list is
    // empty and no load was started.
    QCOMPARE(f.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(f.dialogs.messages[0].text, QStringLiteral("Error : The News Headline lacks details"));
    QCOMPARE(f.dialogs.messages[0].title, QStringLiteral("Rezi Duveruv " REZI_VERSION_TEXT));
    QCOMPARE(f.dialogs.messages[0].icon, common::MessageIcon::Critical);
    QVERIFY(!QFile::exists(f.Path("ruvo.htm")));
  }

  void statusLineRule_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("shown");
    const QString before = QStringLiteral("before");
    // Only the exact word Done, with or without blanks around it, leaves the line as it was. Other
    // case, a full stop or a tab make it ordinary text, which is shown untrimmed; an empty status
    // clears the line.
    QTest::newRow("Done") << QStringLiteral("Done") << before;
    QTest::newRow("Done with blanks") << QStringLiteral("  Done ") << before;
    QTest::newRow("lower case") << QStringLiteral("done") << QStringLiteral("done");
    QTest::newRow("full stop") << QStringLiteral("Done.") << QStringLiteral("Done.");
    QTest::newRow("tab") << QStringLiteral("\tDone") << QStringLiteral("\tDone");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("untrimmed text")
        << QStringLiteral(" http://x/ ") << QStringLiteral(" http://x/ ");
  }
  void statusLineRule() {
    QFETCH(QString, status);
    QFETCH(QString, shown);
    Fixture f;
    // The earlier text makes a status that is ignored differ from one that clears the line.
    f.ui.lblStBar->setText(QStringLiteral("before"));
    // The signal is emitted by hand, so the rule is tested without loading a page.
    emit f.ui.wb1->StatusTextChange(status);
    QCOMPARE(f.ui.lblStBar->text(), shown);
  }

  // A page's text in the status line, the list or a tooltip shows its tags.
  void feedTextShowsItsTagsOutsideThePane() {
    Fixture f;
    const QString tagged =
        QStringLiteral("<h1 style='color:red'>FAKE</h1><a href='file:///'>x</a>");
    emit f.ui.wb1->StatusTextChange(tagged);
    QCOMPARE(f.ui.lblStBar->text(), tagged);
    QCOMPARE(f.ui.lblStBar->textFormat(), Qt::PlainText);
    // A label left on Qt's automatic format would guess that such text is markup and draw it. The
    // loop covers every label in the window, including ones added later.
    for (const QLabel* label : f.form.findChildren<QLabel*>())
      QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
  }

  void linksAndCloseLabelChangeColourOnlyAsTheirMovesSay() {
    Fixture f;
    Form1& form = f.form;
    const Controls& ui = f.ui;
    const QColor rest = common::ToQColor(common::Colour::Highlight);
    const QColor red(0xFF, 0, 0);
    const auto text = [](QWidget* w) { return w->palette().color(QPalette::WindowText); };
    const auto ground = [](QWidget* w) { return w->palette().color(QPalette::Window); };

    // The pointer starts on the bare surface, from where both links are entered one after the
    // other, with no restoring move in between.
    MoveOver(&form, QPoint(460, 65));  // bare surface
    MoveOver(ui.Label6, QPoint(5, 5));
    MoveOver(ui.Label13, QPoint(5, 5));
    QCOMPARE(text(ui.Label6), red);
    QCOMPARE(text(ui.Label13), red);
    // Neighbouring controls, plain labels and the pane do not restore them.
    for (QWidget* neighbour : std::initializer_list<QWidget*>{ui.txtRuvo, ui.Label5, ui.Label7,
                                                              ui.lstRuvoHeads->viewport()}) {
      // Leaving a link is not enough to restore it, so it must stay red over each of these
      // controls.
      MoveOver(neighbour, QPoint(3, 3));
      QCOMPARE(text(ui.Label6), red);
    }
    // One move over the form's own surface restores both links at once.
    MoveOver(&form, QPoint(460, 65));  // bare surface
    QCOMPARE(text(ui.Label6), rest);
    QCOMPARE(text(ui.Label13), rest);

    MoveOver(ui.Label3, QPoint(3, 3));
    QCOMPARE(ground(ui.Label3), QColor(0xE0, 0xE0, 0xE0));
    // The close label follows another rule than the links: the bare surface leaves its ground
    // grey, and only a move over the caption strip turns it white.
    MoveOver(&form, QPoint(460, 65));
    QCOMPARE(ground(ui.Label3), QColor(0xE0, 0xE0, 0xE0));
    MoveOver(ui.Label1, QPoint(420, 20));
    QCOMPARE(ground(ui.Label3), QColor(Qt::white));
  }

  void anyButtonOnTheCaptionStripMovesTheWindow_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("moves");
    QTest::newRow("strip, right") << QStringLiteral("Label1") << Qt::RightButton << true;
    // The rows use the right and the middle button because the name says any button; the last
    // three are controls beside or on the strip that must not move the window.
    QTest::newRow("strip, middle") << QStringLiteral("Label1") << Qt::MiddleButton << true;
    QTest::newRow("title, right") << QStringLiteral("lblHead") << Qt::RightButton << true;
    QTest::newRow("icon") << QStringLiteral("imglogo") << Qt::RightButton << false;
    QTest::newRow("close label") << QStringLiteral("Label3") << Qt::RightButton << false;
    QTest::newRow("edge strip") << QStringLiteral("Label2") << Qt::RightButton << false;
  }
  void anyButtonOnTheCaptionStripMovesTheWindow() {
    QFETCH(QString, control);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, moves);
    Fixture f;
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    // Looked up here and not through Controls, since the name comes from the row and Label2 is not
    // among them.
    auto* pressed = f.form.findChild<QWidget*>(control);
    QVERIFY(pressed);
    const QPoint start = f.form.pos();
    QTest::mousePress(pressed, button, {}, QPoint(3, 3));
    QTest::mouseMove(pressed, QPoint(33, 23));
    // From (3, 3) to (33, 23) is a move of 30 by 20. The window has followed by now, so the same
    // point on the control lies further off on the screen, and the release must not move the
    // window again.
    QTest::mouseRelease(pressed, button, {}, QPoint(33, 23));
    QCOMPARE(f.form.pos(), moves ? start + QPoint(30, 20) : start);
  }

  void logoOpensTheDevelopersWebsite() {
    // Both schemes are caught, so the real browser does not start whichever of the two the address
    // uses.
    testsupport::UrlCatcher catcher({QStringLiteral("https"), QStringLiteral("http")});
    Fixture f;
    QTest::mouseClick(f.ui.Picture1, Qt::LeftButton);
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QString::fromUtf8(common::DeveloperWebsiteUrl))});
    QVERIFY(f.dialogs.messages.empty());
  }
};

REZI_WEBENGINE_TEST_MAIN(TestForm1)
#include "test_form1.moc"

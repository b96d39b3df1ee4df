// SPDX-License-Identifier: MIT
// Both windows worked by keys alone: the focus order, what Return, Enter,
// Space and Escape do, the look of disabled controls and the focus marks.
#include <memory>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>

#include "common/widgets.h"
#include "shell/form1.h"
#include "subscriptions/form2.h"
#include "tests/shell/jobends.h"
#include "tests/support/fakedialogs.h"
#include "tests/support/urlcatcher.h"
#include "tests/support/webenginetestmain.h"

using shell::Form1;
using subscriptions::Form2;
using testsupport::FakeDialogs;

namespace {

// The result is a plain file path, so these tests fetch feeds from disk and need no server.
QString DataFeed(const char* name) {
  return QStringLiteral(REZI_TEST_DATA_DIR "/feeds/") + QString::fromLatin1(name);
}

// A missing control ends the whole run by qFatal, so callers use the pointer without a check. The
// default type finds a control whatever its class.
template <typename T = QWidget>
T* Control(const QWidget& window, const char* name) {
  T* control = window.findChild<T*>(QString::fromLatin1(name));
  if (!control) qFatal("no control %s", name);
  return control;
}

// The contrast ratio of two colours, as the web's accessibility guidelines
// define it: 1 (none) to 21 (black on white).
double Contrast(QColor a, QColor b) {
  // Each channel is made linear before the three are weighted. Pure red has luminance 0.2126, so
  // against white it gives 1.05 / 0.2626, about 4.0, and passes the 3:1 limit used below.
  const auto luminance = [](QColor c) {
    const auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter, and the 0.05
  // keeps black from dividing by zero.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The places around the rectangle where the window shows the mark as a line
// of its own: within four pixels of the edge, a pixel that stands out by 3:1
// or more from both its neighbours across the line (the outer one outside
// the control), where the mark changed it or a neighbour by 3:1 or more. A
// mark that only moves the edge of a dark strip over a light control (a
// black line beside black) has no such pixel.
int LinePlacesOnOutline(const QImage& before, const QImage& after, QRect outline) {
  const auto changed = [&](int x, int y) {
    return Contrast(before.pixelColor(x, y), after.pixelColor(x, y)) >= 3.0;
  };
  // (dx, dy) is one step inward from the edge, and k goes up to three steps in. At k = 0 the outer
  // neighbour lies outside the rectangle, so the pictures must show the surroundings and not the
  // control alone.
  const auto line = [&](int x, int y, int dx, int dy) {
    for (int k = 0; k < 4; ++k) {
      const int px = x + dx * k, py = y + dy * k;
      const QColor shown = after.pixelColor(px, py);
      if (Contrast(shown, after.pixelColor(px - dx, py - dy)) >= 3.0 &&
          Contrast(shown, after.pixelColor(px + dx, py + dy)) >= 3.0 &&
          (changed(px, py) || changed(px - dx, py - dy) || changed(px + dx, py + dy)))
        return true;
    }
    return false;
  };
  int places = 0;
  // Four pixels are left out at either end, because there the search, four pixels deep, would run
  // along the line of the adjoining side. Each place adds 1 at most, however many pixels qualify.
  for (int x = outline.left() + 4; x <= outline.right() - 4; ++x)
    places += line(x, outline.top(), 0, 1) + line(x, outline.bottom(), 0, -1);
  for (int y = outline.top() + 4; y <= outline.bottom() - 4; ++y)
    places += line(outline.left(), y, 1, 0) + line(outline.right(), y, -1, 0);
  return places;
}

// The number of places LinePlacesOnOutline looks at, and so its highest result. For a control of
// 100 by 20 it is 2 * 92 + 2 * 12 = 208.
int Sides(QRect outline) { return 2 * (outline.width() - 8) + 2 * (outline.height() - 8); }

// The places along the rectangle's outline where the mark changed the
// picture by at least 3:1: at the outline or one pixel inside it (a mark of
// two lines stands out by one of them, whatever lies beneath).
int StrongChangesOnOutline(const QImage& before, const QImage& after, QRect outline) {
  const auto strong = [&](int x, int y) {
    return Contrast(before.pixelColor(x, y), after.pixelColor(x, y)) >= 3.0;
  };
  int changed = 0;
  for (int x = outline.left(); x <= outline.right(); ++x) {
    for (int y = outline.top(); y <= outline.bottom(); ++y) {
      // dx and dy point inward and are both 0 for inner pixels, which are thereby passed over. A
      // corner steps diagonally and counts once, so the result cannot exceed Perimeter.
      const int dx = x == outline.left() ? 1 : x == outline.right() ? -1 : 0;
      const int dy = y == outline.top() ? 1 : y == outline.bottom() ? -1 : 0;
      if ((dx != 0 || dy != 0) && (strong(x, y) || strong(x + dx, y + dy))) ++changed;
    }
  }
  return changed;
}

// How many pixels of the outline stand out by at least 3:1 against the
// pixels just outside it, in one picture.
int OutlineAgainstOutside(const QImage& image, QRect outline) {
  int standing = 0;
  for (int x = outline.left(); x <= outline.right(); ++x) {
    for (int y = outline.top(); y <= outline.bottom(); ++y) {
      // Here the step points outward, the reverse of StrongChangesOnOutline, so the rectangle must
      // lie at least one pixel inside the picture.
      const int dx = x == outline.left() ? -1 : x == outline.right() ? 1 : 0;
      const int dy = y == outline.top() ? -1 : y == outline.bottom() ? 1 : 0;
      if ((dx != 0 || dy != 0) &&
          Contrast(image.pixelColor(x, y), image.pixelColor(x + dx, y + dy)) >= 3.0)
        ++standing;
    }
  }
  return standing;
}

// The four corners belong to two sides each and are taken off once: 10 by 4 gives 2 * 14 - 4 = 24
// pixels.
int Perimeter(QRect r) { return 2 * (r.width() + r.height()) - 4; }

// Only exact matches count. Smoothed edges of letters have mixed colours, so callers ask for more
// than a few pixels of a text colour and not for a set number.
int CountOf(const QImage& image, QColor colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == colour;
  }
  return count;
}

// Qt::Key_Enter is the key on the number pad, and a real press of it carries the keypad modifier;
// Return does not.
void Press(QWidget* widget, Qt::Key key) {
  QTest::keyClick(widget, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
}

// A file that cannot be opened reads as empty, so a page that was never written fails the checks
// for its text.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// The tests send keys to real, active windows and then look at the focus, the queued dialog
// messages, the page file or pictures of the controls. Main gives each test, and where needed each
// key, a main window of its own, so no state carries over. The subscription window is reached
// through the main window where the way into it matters and built directly where only its own
// behaviour does.
class TestKeyboard : public QObject {
  Q_OBJECT

  // The main window over a fresh program folder, shown and active.
  struct Main {
    QTemporaryDir folder;
    FakeDialogs dialogs;
    Form1 form{dialogs, folder.path().toStdString()};
    QLineEdit* txtRuvo = Control<QLineEdit>(form, "txtRuvo");
    QWidget* Label6 = Control(form, "Label6");
    QListWidget* lstRuvoHeads = Control<QListWidget>(form, "lstRuvoHeads");
    QWidget* Label13 = Control(form, "Label13");
    QWidget* wb1 = Control(form, "wb1");
    QWidget* Picture1 = Control(form, "Picture1");
    QWidget* Label3 = Control(form, "Label3");
    QLabel* lblStBar = Control<QLabel>(form, "lblStBar");

    Main() {
      form.Load();
      form.ShowCentred();
      // Without an active window QApplication::focusWidget() is null and the focus checks would
      // mean nothing, so the run ends here.
      if (!QTest::qWaitForWindowActive(&form)) qFatal("the main window did not become active");
    }
    // Returns once the job has ended, whether it listed headlines or failed; a test may name a
    // file that does not exist to get the failure.
    void Fetch(const char* feed) {
      txtRuvo->setText(DataFeed(feed));
      Press(txtRuvo, Qt::Key_Return);
      QVERIFY(JobEnds(form));
    }
    // The story on show is read from ruvo.htm in the program folder, so wait for the job before
    // calling this.
    QString Page() const { return QString::fromUtf8(FileBytes(folder.filePath("ruvo.htm"))); }
  };

 private slots:
  void linkLabelsTakeTheFocusByTabButNotByAClick() {
    Main m;
    for (QWidget* link : {m.Label6, m.Label13, m.Label3})
      QCOMPARE(link->focusPolicy(), Qt::TabFocus);
    // The focus starts elsewhere, so a click that took it would be seen.
    m.txtRuvo->setFocus();
    QTest::mouseClick(m.Label6, Qt::LeftButton, {}, QPoint(4, 7));
    QCOMPARE(QApplication::focusWidget(), m.txtRuvo);
  }

  void returnEnterOrSpaceOnVorchFetches() {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
      // A new window for each key: three headlines cannot be left over from the key before.
      Main m;
      m.txtRuvo->setText(DataFeed("three-items.xml"));
      m.Label6->setFocus(Qt::TabFocusReason);
      Press(m.Label6, key);
      QVERIFY(JobEnds(m.form));
      QCOMPARE(m.lstRuvoHeads->count(), 3);
      QVERIFY(m.dialogs.messages.empty());
    }
  }

  void showFeedsByKeyOpensTheSubscriptionWindowAndEscapeClosesIt() {
    Main m;
    m.txtRuvo->setText(QStringLiteral("http://kept/rss"));
    m.Label13->setFocus(Qt::TabFocusReason);
    QString title;
    QStringList order;
    // Set up before the key press, which does not return until the window has closed. The lambda
    // runs in that window's own loop, so its references to the locals stay valid.
    QTimer::singleShot(0, &m.form, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal ||
          !QTest::qWaitFor([modal] { return modal->isAncestorOf(QApplication::focusWidget()); }))
        return;
      title = modal->windowTitle();
      // The list, "Add a New Ruvo", the logo, the close label, and round.
      for (int i = 0; i < 5; ++i) {
        // The name is noted before Tab moves on, so five passes record the four stops and the
        // return to the first.
        order << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                              : QString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      }
      QTest::keyClick(modal, Qt::Key_Escape);
    });
    Press(m.Label13, Qt::Key_Return);
    QCOMPARE(title, QStringLiteral("Subscribed Feeds"));
    QCOMPARE(order, (QStringList{"lstFeeds", "Label6", "Picture1", "Label3", "lstFeeds"}));
    QVERIFY(!QApplication::activeModalWidget());
    // Escape picks nothing, so the address that stood in the box must still be there.
    QCOMPARE(m.txtRuvo->text(), QStringLiteral("http://kept/rss"));
    QVERIFY(m.dialogs.messages.empty());
  }

  void logoAndCloseLabelActOnKeys() {
    Main m;
    // This has to exist before Space is pressed: it takes the web address the logo opens, and the
    // test counts it.
    testsupport::UrlCatcher catcher({QStringLiteral("http"), QStringLiteral("https")});
    m.Picture1->setFocus(Qt::TabFocusReason);
    Press(m.Picture1, Qt::Key_Space);
    QCOMPARE(catcher.urls.size(), 1);
    m.Label3->setFocus(Qt::TabFocusReason);
    Press(m.Label3, Qt::Key_Return);
    QVERIFY(!m.form.isVisible());
  }

  void keysOnTheHeadlineListOpenTheCurrentHeadline() {
    Main m;
    m.Fetch("three-items.xml");
    QCOMPARE(m.lstRuvoHeads->count(), 3);
    // Tab from "Vorch" makes the first headline current; Return opens it.
    m.Label6->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m.Label6, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m.lstRuvoHeads);
    QCOMPARE(m.lstRuvoHeads->currentRow(), 0);
    Press(m.lstRuvoHeads, Qt::Key_Return);
    QVERIFY(JobEnds(m.form));
    // The page may show the ampersand escaped or plain; either is accepted.
    QVERIFY(m.Page().contains(QStringLiteral("First &amp; foremost")) ||
            m.Page().contains(QStringLiteral("First & foremost")));
    Press(m.lstRuvoHeads, Qt::Key_Down);
    Press(m.lstRuvoHeads, Qt::Key_Space);
    QVERIFY(JobEnds(m.form));
    QVERIFY(m.Page().contains(QStringLiteral("Second story")));
    // Space in a list can also change the selection, so this checks that opening the second
    // headline left just that one selected.
    QCOMPARE(m.lstRuvoHeads->selectedItems().size(), 1);
    QCOMPARE(m.lstRuvoHeads->currentRow(), 1);
    QVERIFY(m.dialogs.messages.empty());
  }

  void returnOnAnEmptyListReportsAsADoubleClickDoes() {
    Main m;
    m.lstRuvoHeads->setFocus(Qt::TabFocusReason);
    Press(m.lstRuvoHeads, Qt::Key_Return);
    QCOMPARE(m.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(m.dialogs.messages[0].text, QStringLiteral("Error : The News Headline lacks details"));
  }

  void disabledControlsTakeNoFocusAndNoKey() {
    Main m;
    m.txtRuvo->setText(DataFeed("three-items.xml"));
    m.Label6->setEnabled(false);
    m.lstRuvoHeads->setEnabled(false);
    m.txtRuvo->setFocus();
    QTest::keyClick(m.txtRuvo, Qt::Key_Tab);
    // Tab steps over both disabled controls, "Vorch" and the headline list, to the next stop.
    QCOMPARE(QApplication::focusWidget(), m.Label13);
    // Return in the URL box does what "Vorch" does, so while that label is disabled it must not
    // fetch: the list stays empty although the address is a good one.
    Press(m.txtRuvo, Qt::Key_Return);
    QCOMPARE(m.lstRuvoHeads->count(), 0);
  }

  void statusLineIsAStatusBarThatAnnouncesTheLoad() {
    Main m;
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(m.lblStBar);
    QVERIFY(bar);
    QCOMPARE(bar->role(), QAccessible::StatusBar);
    m.Fetch("three-items.xml");
    // The visible text is empty again after the load, while the accessible name carries the
    // result. A screen reader thus learns what the line itself does not show.
    QCOMPARE(m.lblStBar->text(), QString());
    QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("3 headlines listed"));
    // Its notification shows with the text: screen readers speak it.
    auto* notification = m.lblStBar->findChild<QWidget*>(QStringLiteral("announcement"));
    QVERIFY(notification && notification->isVisible());
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(notification);
    QCOMPARE(spoken->role(), QAccessible::Notification);
    QCOMPARE(spoken->text(QAccessible::Name), QStringLiteral("3 headlines listed"));
    // The notification counts as visible, which assistive tools need, yet has no area and so
    // covers nothing on the screen.
    QVERIFY(notification->size().isEmpty());
    // Once the line shows text of its own, that text replaces the announcement as its name.
    m.lblStBar->setText(QStringLiteral("http://hovered/"));
    QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("http://hovered/"));

    // A failure is spoken once, by its message box: no announcement beside it.
    m.lblStBar->setText(QString());
    m.Fetch("missing-file.xml");
    QCOMPARE(m.dialogs.messages.size(), std::size_t{1});
    QVERIFY(bar->text(QAccessible::Name) != m.dialogs.messages[0].text);
    QVERIFY(spoken->text(QAccessible::Name) != m.dialogs.messages[0].text);
  }

  void disabledLinkAndListShowThePlatformsDisabledColour() {
    Main m;
    m.Fetch("three-items.xml");
    // The pointer over "Vorch" turns it red; disabled, it is grey all the same.
    QMouseEvent move(QEvent::MouseMove, QPointF(4, 7), m.Label6->mapToGlobal(QPointF(4, 7)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // The event is sent straight to the label, so the real pointer plays no part. No leave event
    // follows, and the label stays red until it is disabled.
    QApplication::sendEvent(m.Label6, &move);
    const QImage red = m.Label6->grab().toImage();
    QVERIFY(CountOf(red, QColor(255, 0, 0)) > 10);
    const QPalette platform = QApplication::palette();
    m.Label6->setEnabled(false);
    m.lstRuvoHeads->setEnabled(false);
    const QImage disabled = m.Label6->grab().toImage();
    QCOMPARE(CountOf(disabled, QColor(255, 0, 0)), 0);
    // Highlight is checked as well as red, so neither colour may shine through the grey.
    QCOMPARE(CountOf(disabled, platform.color(QPalette::Active, QPalette::Highlight)), 0);
    const QColor grey = platform.color(QPalette::Disabled, QPalette::WindowText);
    QVERIFY(CountOf(disabled, grey) > 10);
    QCOMPARE(m.Label6->palette().color(QPalette::Disabled, QPalette::WindowText), grey);
    QCOMPARE(m.lstRuvoHeads->palette().color(QPalette::Disabled, QPalette::Text),
             platform.color(QPalette::Disabled, QPalette::Text));
    // Enabled again, it shows the colour the pointer left it in.
    m.Label6->setEnabled(true);
    // Disabling must only cover the hover colour and not reset it, since no new mouse event comes
    // before this picture.
    QVERIFY(CountOf(m.Label6->grab().toImage(), QColor(255, 0, 0)) > 10);
  }

  void everyFocusStopShowsAMarkThatStandsOut_data() {
    QTest::addColumn<QString>("control");
    // The URL box is not among the rows: it holds the focus while the picture without a mark is
    // taken.
    for (const char* name : {"Label6", "lstRuvoHeads", "Label13", "wb1", "Picture1", "Label3"})
      QTest::newRow(name) << QString::fromLatin1(name);
  }
  void everyFocusStopShowsAMarkThatStandsOut() {
    QFETCH(QString, control);
    Main m;
    QWidget* stop = Control(m.form, control.toLatin1().constData());
    m.txtRuvo->setFocus();
    // Shift alone types nothing and moves no focus. It is sent before the first picture, so both
    // pictures come after a key press and differ by the focus only.
    QTest::keyClick(m.txtRuvo, Qt::Key_Shift);
    const QImage before = stop->grab().toImage();
    stop->setFocus(Qt::TabFocusReason);
    QVERIFY(stop->hasFocus());
    const QImage after = stop->grab().toImage();
    // The pane's mark lies inside the rules that cover its edges.
    const QRect mark = stop == m.wb1 ? stop->rect().adjusted(3, 3, -3, -3) : stop->rect();
    // The count cannot be higher than the perimeter, so this asks for a strong change at every
    // single pixel of the outline.
    QVERIFY2(StrongChangesOnOutline(before, after, mark) >= Perimeter(mark), qPrintable(control));
    // A click leaves no mark behind.
    QTest::mouseClick(m.txtRuvo, Qt::LeftButton);
    stop->setFocus(Qt::MouseFocusReason);
    // Compared with the same first picture, focus given by the mouse must change nothing by 3:1
    // along the outline, although the control does hold the focus.
    QCOMPARE(StrongChangesOnOutline(before, stop->grab().toImage(), mark), 0);
  }

  void everyFocusMarkIsALineOnItsWindow_data() {
    QTest::addColumn<bool>("subscriptions");
    QTest::addColumn<QString>("control");
    for (const char* name :
         {"txtRuvo", "Label6", "lstRuvoHeads", "Label13", "wb1", "Picture1", "Label3"})
      QTest::newRow(name) << false << QString::fromLatin1(name);
    // Three of these names occur in both windows, so the rows for the second carry a prefix to
    // keep the row names apart.
    for (const char* name : {"lstFeeds", "Label6", "Picture1", "Label3"})
      QTest::newRow(qPrintable(QStringLiteral("Form2 ") + QLatin1String(name)))
          << true << QString::fromLatin1(name);
  }
  // Seen in the window, against what lies around it: the close labels on the
  // black caption strip too.
  void everyFocusMarkIsALineOnItsWindow() {
    QFETCH(bool, subscriptions);
    QFETCH(QString, control);
    Main m;
    QTemporaryDir folder;
    FakeDialogs dialogs;
    std::unique_ptr<Form2> form2;
    QWidget* window = &m.form;
    if (subscriptions) {
      form2 = std::make_unique<Form2>(
          nullptr, dialogs, folder.path().toStdString(), [](const QString&) {}, [] {});
      form2->show();
      // The main window was active until now, and the focus can only go to a control of the active
      // window.
      QVERIFY(QTest::qWaitForWindowActive(form2.get()));
      window = form2.get();
    }
    QWidget* stop = Control(*window, control.toLatin1().constData());
    QWidget* other = subscriptions ? Control(*window, "Label6") : m.Label6;
    // Something else must hold the focus in the first picture. That is Label6, or Label3 when
    // Label6 is the control under test.
    if (other == stop) other = Control(*window, "Label3");
    other->setFocus(Qt::TabFocusReason);
    QTest::keyClick(other, Qt::Key_Shift);
    // The pictures are of the whole window, so the control's place is turned into window
    // coordinates.
    const QRect place(stop->mapTo(window, QPoint(0, 0)), stop->size());
    const QImage before = window->grab().toImage();
    stop->setFocus(Qt::TabFocusReason);
    QVERIFY(stop->hasFocus());
    const QImage after = window->grab().toImage();
    const QRect mark = stop == m.wb1 ? place.adjusted(3, 3, -3, -3) : place;
    const int places = LinePlacesOnOutline(before, after, mark);

    // One place in ten may fail, which leaves room for spots where something else meets the line.
    // For 208 places, 208 * 9 / 10 gives 187 in whole numbers.
    QVERIFY2(places >= Sides(mark) * 9 / 10,
             qPrintable(QStringLiteral("%1: %2 of %3").arg(control).arg(places).arg(Sides(mark))));
  }

  void theCurrentHeadlineIsFramedSoThatItStandsOut() {
    Main m;
    m.Fetch("three-items.xml");
    // Tab makes the first headline current, Down the second current and
    // selected: each framed against its row.
    m.Label6->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m.Label6, Qt::Key_Tab);
    for (const int row : {0, 1}) {
      if (row == 1) Press(m.lstRuvoHeads, Qt::Key_Down);
      QCOMPARE(m.lstRuvoHeads->currentRow(), row);
      const QImage shown = m.lstRuvoHeads->viewport()->grab().toImage();
      // The frame lies a little inside its row, which leaves the pixel outside it that
      // OutlineAgainstOutside compares with. A row of 200 by 20 gives a rectangle of 197 by 17.
      const QRect frame =
          m.lstRuvoHeads->visualItemRect(m.lstRuvoHeads->item(row)).adjusted(1, 1, -2, -2);
      QVERIFY2(OutlineAgainstOutside(shown, frame) >= Perimeter(frame) * 9 / 10,
               qPrintable(QStringLiteral("row %1: %2 of %3")
                              .arg(row)
                              .arg(OutlineAgainstOutside(shown, frame))
                              .arg(Perimeter(frame))));
    }
  }

  void keysMoveTheFocusBetweenTheStops_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    const int shift = int(Qt::SHIFT);
    QTest::newRow("Ctrl+L") << "lstRuvoHeads" << int(Qt::CTRL | Qt::Key_L) << "txtRuvo";
    QTest::newRow("Alt+D") << "wb1" << int(Qt::ALT | Qt::Key_D) << "txtRuvo";
    // F6 goes round three stops: the URL box, the headline list, the page and back. "Vorch" is
    // none of them, so from there F6 begins at the URL box; Shift+F6 goes round the other way.
    QTest::newRow("F6 from the URL box") << "txtRuvo" << int(Qt::Key_F6) << "lstRuvoHeads";
    QTest::newRow("F6 from the list") << "lstRuvoHeads" << int(Qt::Key_F6) << "wb1";
    QTest::newRow("F6 from the page") << "wb1" << int(Qt::Key_F6) << "txtRuvo";
    QTest::newRow("F6 from Vorch") << "Label6" << int(Qt::Key_F6) << "txtRuvo";
    QTest::newRow("Shift+F6 from the URL box") << "txtRuvo" << (shift | Qt::Key_F6) << "wb1";
    QTest::newRow("Shift+F6 from the list") << "lstRuvoHeads" << (shift | Qt::Key_F6) << "txtRuvo";
  }
  void keysMoveTheFocusBetweenTheStops() {
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    Main m;
    QWidget* start = Control(m.form, from.toLatin1().constData());
    start->setFocus(Qt::TabFocusReason);
    const QKeyCombination pressed = QKeyCombination::fromCombined(key);
    // The key goes to whatever really has the focus, because the page pane may hand it on to a
    // widget inside itself. The check below accepts such an inner widget for the same reason.
    QTest::keyClick(QApplication::focusWidget(), pressed.key(), pressed.keyboardModifiers());
    QWidget* target = Control(m.form, to.toLatin1().constData());
    QWidget* focused = QApplication::focusWidget();
    QVERIFY2(focused == target || target->isAncestorOf(focused),
             qPrintable(focused ? focused->objectName() : QStringLiteral("nothing")));
    // The URL box is reached with its address selected, to be typed over.
    if (target == m.txtRuvo) QCOMPARE(m.txtRuvo->selectedText(), m.txtRuvo->text());
  }

  // Ctrl+Shift+S opens the subscriptions as Show Feeds does; a pick says
  // which address now stands in the URL box before its fetch starts.
  void ctrlShiftSOpensTheSubscriptionsAndAPickIsAnnounced() {
    Main m;
    // Nothing listens there: the fetch the pick starts fails at once.
    const QString picked = QStringLiteral("http://127.0.0.1:9/rss");
    {
      QFile file(m.folder.filePath(QStringLiteral("feeds.dat")));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("Picked:::::" + picked.toLatin1() + "\r\n");
    }
    bool opened = false;
    QString announced;
    QTimer::singleShot(0, &m.form, [&] {
      // The subscription window is a child of the main one, so it can be found by its type while
      // it is open.
      auto* form2 = m.form.findChild<Form2*>();
      if (!form2) return;
      opened = true;
      auto* list = Control<QListWidget>(*form2, "lstFeeds");
      list->setCurrentRow(0);
      list->setFocus(Qt::TabFocusReason);
      QTest::keyClick(list, Qt::Key_Return);
      // Read straight after the pick, still inside the callback: the fetch that follows may put
      // its own text in the status line.
      announced = QAccessible::queryAccessibleInterface(m.lblStBar)->text(QAccessible::Name);
    });
    m.txtRuvo->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m.txtRuvo, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(opened);
    QCOMPARE(m.txtRuvo->text(), picked);
    QCOMPARE(announced, QStringLiteral("Address in the URL box: ") + picked);
    QVERIFY(JobEnds(m.form));
  }

  void subscriptionWindowKeys() {
    QTemporaryDir folder;
    FakeDialogs dialogs;
    {
      QFile file(folder.filePath(QStringLiteral("feeds.dat")));
      QVERIFY(file.open(QIODevice::WriteOnly));
      // The lone LF splits the last entry: "Second" stands on a line without the five colons and
      // gives no entry, and "line" becomes the label of the next. With the two empty lines also
      // passed over, two entries remain.
      file.write("\r\n\r\nFirst:::::http://f/rss\r\nSecond\nline:::::http://s/rss\r\n");
    }
    QString picked;
    Form2 form(nullptr, dialogs, folder.path().toStdString(),
               [&picked](const QString& url) { picked = url; }, {});
    // Load reads feeds.dat, so the file had to be written and closed before this.
    form.Load();
    auto* list = Control<QListWidget>(form, "lstFeeds");
    // A lone LF ends a line as CR LF does; each entry is spoken as its label
    // and its address.
    QCOMPARE(list->count(), 2);
    QVERIFY(!list->item(1)->text().contains(QLatin1Char('\n')));
    QVERIFY(list->item(1)->text().startsWith(QStringLiteral("line ")));
    QAccessibleInterface* entries = QAccessible::queryAccessibleInterface(list);
    QVERIFY(entries && entries->childCount() >= 2);
    QCOMPARE(entries->child(0)->text(QAccessible::Name), QStringLiteral("First, http://f/rss"));
    QCOMPARE(entries->child(1)->text(QAccessible::Name), QStringLiteral("line, http://s/rss"));

    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    list->setFocus(Qt::TabFocusReason);
    Press(list, Qt::Key_Space);  // only selects, as a list does
    QVERIFY(picked.isEmpty());
    Press(list, Qt::Key_Down);
    Press(list, Qt::Key_Return);
    // Space left the first entry current without picking it, so one Down reaches the second, and
    // Return hands over its address alone, without the label.
    QCOMPARE(picked, QStringLiteral("http://s/rss"));
    // The window was opened by show and not run as a dialog, yet its result still records that the
    // pick accepted it.
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(dialogs.messages.empty());
  }

  void returnOnAnEmptyFeedListReportsAsADoubleClickDoes() {
    QTemporaryDir folder;
    FakeDialogs dialogs;
    Form2 form(nullptr, dialogs, folder.path().toStdString(), {}, {});
    // Load is not called, so the list has no entries and no current one for Return to act on.
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto* list = Control<QListWidget>(form, "lstFeeds");
    list->setFocus(Qt::TabFocusReason);
    Press(list, Qt::Key_Return);
    QCOMPARE(dialogs.messages.size(), std::size_t{1});
    QVERIFY(dialogs.messages[0].text.startsWith(QStringLiteral("Error : ")));
    // With nothing picked, the error is reported and the window stays open for another try.
    QVERIFY(form.isVisible());
  }
};

REZI_WEBENGINE_TEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"

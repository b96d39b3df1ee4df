// SPDX-License-Identifier: MIT
// The page's reader: its text and parts as assistive technology sees them,
// and the keys a screen reader's user moves through it by.
#include <QAccessible>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include "pages/readingtext.h"
#include "shell/pagereader.h"
#include "tests/support/urlcatcher.h"

using shell::PageReader;

namespace {

// A page laid out as the headline page is: the title link and the date, then
// the description in a cell across the page's layout table.
const char* const Page =
    "<html><head><title>Page</title></head><body><table><tr><td>"
    "<a href='https://first.example/'>Title</a></td><td>Mon, 06 Jan 2025</td></tr><tr><td>"
    "<h2>Head</h2><p>See <a href='https://second.example/'>second</a>.</p>"
    "<table><tr><th>Planet</th><th>Moons</th></tr><tr><td>Mars</td><td>Two</td></tr></table>"
    "<img src='https://pictures.example/p.png' alt='Red planet'><p>Last.</p>"
    "</td></tr></table></body></html>";

// Builds a shown, active window for one test, with the reader focused and the page loaded. The two
// child widgets are plain pointers because their parent, the window member, deletes them.
struct Window {
  QWidget window;
  PageReader* reader = new PageReader(&window);
  // Created after the reader, so it comes next in Qt's default tab order and receives the focus
  // once Tab leaves the page.
  QLineEdit* after = new QLineEdit(&window);

  Window() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(reader);
    layout->addWidget(after);
    reader->setMinimumSize(200, 100);
    reader->Show(pages::ReadingDocumentOf(Page), QStringLiteral("Headline page: Title"));
    window.show();
    // A QVERIFY here would only return from the constructor and let the test go on; qFatal ends
    // the run. Keyboard focus needs an active window, so the wait has to come before setFocus.
    if (!QTest::qWaitForWindowActive(&window)) qFatal("the window did not become active");
    reader->setFocus(Qt::TabFocusReason);
  }

  // The focused part as "role name", or the caret's line for the document.
  QString Focused() const {
    // A negative index means that no part is focused and the caret's line is what counts.
    const int part = reader->FocusedPart();
    if (part >= 0) {
      const PageReader::Part& p = reader->Parts()[std::size_t(part)];
      return QString::number(int(p.role)) + QLatin1Char(' ') + p.name;
    }
    // The end is exclusive, hence the length end - start; trimming drops surrounding white space,
    // including a line break.
    const auto [start, end] = reader->LineAt(reader->Caret());
    return reader->Text().mid(start, end - start).trimmed();
  }
};

// Gives the same "role name" form as Window::Focused, so the cell "Planet" stays distinct from a
// caret line reading "Planet", which has no role number.
QString Named(QAccessible::Role role, const char* name) {
  return QString::number(int(role)) + QLatin1Char(' ') + QString::fromUtf8(name);
}

}  // namespace

// Each test builds its own Window, so caret and focus never carry over from one test or data row
// to the next.
class TestPageReader : public QObject {
  Q_OBJECT
 private slots:
  void isADocumentWithTheWholeTextAndItsParts() {
    Window w;
    QAccessibleInterface* document = QAccessible::queryAccessibleInterface(w.reader);
    QCOMPARE(document->role(), QAccessible::WebDocument);
    QCOMPARE(document->text(QAccessible::Name), QStringLiteral("Headline page: Title"));
    QAccessibleTextInterface* text = document->textInterface();
    QVERIFY(text);
    // An end of -1 asks for the text up to its end. Each table cell stands on a line of its own,
    // and the picture is represented by its alt text.
    QCOMPARE(text->text(0, -1), QStringLiteral("Title\nMon, 06 Jan 2025\nHead\nSee second.\n"
                                               "Planet\nMoons\nMars\nTwo\nRed planet\nLast."));
    // Starting from -1 makes the comparison fail if attributes leaves the range unset. Offset 7
    // must report a single run covering the whole text.
    int start = -1, end = -1;
    text->attributes(7, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(0, text->characterCount()));
    // "Title" and its line break take offsets 0 to 5, so the date line starts at 6 and offset 8
    // lies inside it. The lines after and before are counted from that one.
    QCOMPARE(text->textAtOffset(8, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("Mon, 06 Jan 2025\n"));
    QCOMPARE(text->textAfterOffset(8, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("Head\n"));
    QCOMPARE(text->textBeforeOffset(8, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("Title\n"));
    QStringList parts;
    for (int i = 0; i < document->childCount(); ++i)
      parts << QString::number(int(document->child(i)->role())) + QLatin1Char(' ') +
                   document->child(i)->text(QAccessible::Name);
    // Parts come in reading order. The cells of the outer layout table are not among them, only
    // the four of the data table; the date and "Last." are text without a part.
    QCOMPARE(
        parts,
        (QStringList{Named(QAccessible::Link, "Title"), Named(QAccessible::Heading, "Head"),
                     Named(QAccessible::Link, "second"), Named(QAccessible::Cell, "Planet"),
                     Named(QAccessible::Cell, "Moons"), Named(QAccessible::Cell, "Mars"),
                     Named(QAccessible::Cell, "Two"), Named(QAccessible::Graphic, "Red planet")}));
    // One object is focused at a time: the document, or the part on it.
    QVERIFY(document->state().focused);
    // With the caret at the start, K reaches the title link, which is child 0.
    QTest::keyClick(w.reader, Qt::Key_K);
    QVERIFY(!document->state().focused);
    QVERIFY(document->child(0)->state().focused);
    QCOMPARE(document->focusChild(), document->child(0));
  }

  // Each row pairs a key string with what Window::Focused returns after each key, so both have the
  // same length.
  void keysMoveByLinesAndParts_data() {
    QTest::addColumn<QString>("keys");  // a key per character; upper case with Shift
    QTest::addColumn<QStringList>("seen");
    QTest::newRow("lines") << "vvvv^"
                           << QStringList{"Mon, 06 Jan 2025", "Head", "See second.", "Planet",
                                          "See second."};
    // Past the last link k stays where it is.
    QTest::newRow("structure") << "htgkKH" << QStringList{Named(QAccessible::Heading, "Head"),
                                                          Named(QAccessible::Cell, "Planet"),
                                                          Named(QAccessible::Graphic, "Red planet"),
                                                          Named(QAccessible::Graphic, "Red planet"),
                                                          Named(QAccessible::Link, "second"),
                                                          Named(QAccessible::Heading, "Head")};
    // The line key continues from the focused cell and drops the part focus: the result is the
    // bare line "Moons", without a role number.
    QTest::newRow("a part then a line")
        << "tv" << QStringList{Named(QAccessible::Cell, "Planet"), "Moons"};
  }
  void keysMoveByLinesAndParts() {
    QFETCH(QString, keys);
    QFETCH(QStringList, seen);
    Window w;
    // Ctrl+Home puts the caret on the first line, so in the "lines" row the first v lands on the
    // date.
    QTest::keyClick(w.reader, Qt::Key_Home, Qt::ControlModifier);
    QStringList shown;
    for (const QChar key : keys) {
      if (key == QLatin1Char('v'))
        QTest::keyClick(w.reader, Qt::Key_Down);
      else if (key == QLatin1Char('^'))
        QTest::keyClick(w.reader, Qt::Key_Up);
      else
        QTest::keyClick(w.reader, key.toLower().toLatin1(),
                        key.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
      shown << w.Focused();
    }
    QCOMPARE(shown, seen);
  }

  // Tab stops only at links, passing over the heading between them. Return leaves the focus on
  // "second", the last link, so the next Tab moves on to the line edit.
  void tabGoesFromLinkToLinkThenOnAndReturnOpensOne() {
    Window w;
    testsupport::UrlCatcher catcher({QStringLiteral("https")});
    QTest::keyClick(w.reader, Qt::Key_Tab);
    QCOMPARE(w.Focused(), Named(QAccessible::Link, "Title"));
    QTest::keyClick(w.reader, Qt::Key_Tab);
    QCOMPARE(w.Focused(), Named(QAccessible::Link, "second"));
    QTest::keyClick(w.reader, Qt::Key_Return);
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("https://second.example/"))});
    QTest::keyClick(w.reader, Qt::Key_Tab);
    QVERIFY(w.after->hasFocus());
  }
};

// Supplies a main with a QApplication, which widgets need, and runs the private slots, once per
// row where a _data slot exists.
QTEST_MAIN(TestPageReader)
#include "test_pagereader.moc"

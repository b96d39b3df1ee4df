// SPDX-License-Identifier: MIT
#include "common/layout.h"

#include <stdexcept>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

#include "common/accessibility.h"
#include "common/chrome.h"
#include "common/widgets.h"

// Builds a window from one table of controls, in both stacking orders, and checks the widgets that
// come out: order, geometry, focus chain, colours and accessible names. The metatype lets the
// stacking order be a column of the test data, from which each row is fetched. A second test
// checks that looking up a control by name and type throws when either does not fit.
Q_DECLARE_METATYPE(common::Stacking)

namespace {

using common::Control;
using common::Kind;
namespace Look = common::Look;

// Overlapping controls, a frame that holds a rule, a text box named by the
// label after it, and two that take the focus out of their creation order.
constexpr Control Table[] = {
    {.name = "box", .kind = Kind::TextBox, .place = {150, 150, 1500, 300}, .namedBy = "caption"},
    {.name = "caption", .kind = Kind::Label, .place = {0, 150, 3000, 300}, .text = "Address"},
    {.name = "frame", .kind = Kind::Frame, .place = {0, 900, 3000, 600}},
    {.name = "rule",
     .kind = Kind::Label,
     .place = {-30, 300, 3000, 30},
     .parent = "frame",
     .background = common::Colour::MidBlue,
     .look = Look::Decorative},
    {.name = "list", .kind = Kind::List, .place = {0, 1500, 3000, 900}, .look = Look::ElideRight},
    common::CloseLabel("close", {2700, 0, 165, 195}),
};

// Qt keeps child widgets in stacking order, the last one on top, so this list reads from back to
// front. Only direct children are named: "rule" sits inside "frame" and does not appear.
QStringList ChildNames(const QWidget& window) {
  QStringList names;
  for (const QObject* child : window.children())
    if (child->isWidgetType()) names << child->objectName();
  return names;
}

}  // namespace

class TestLayout : public QObject {
  Q_OBJECT

 private slots:
  void buildsEveryRowWhereTheTablePutsIt_data() {
    QTest::addColumn<common::Stacking>("stacking");
    QTest::addColumn<QStringList>("backToFront");
    QTest::addColumn<QString>("onTop");
    QTest::newRow("back to front")
        << common::Stacking::BackToFront << QStringList{"box", "caption", "frame", "list", "close"}
        << "caption";
    QTest::newRow("front to back")
        << common::Stacking::FrontToBack << QStringList{"close", "list", "frame", "caption", "box"}
        << "box";
  }
  void buildsEveryRowWhereTheTablePutsIt() {
    QFETCH(common::Stacking, stacking);
    QFETCH(QStringList, backToFront);
    QFETCH(QString, onTop);
    QWidget window;
    window.resize(300, 200);
    common::BuildControls(window, Table, stacking);

    QCOMPARE(ChildNames(window), backToFront);
    // In pixels, at 15 twips each, the box covers x 10 to 110 and the caption x 0 to 200, both y
    // 10 to 30. The point lies in both, so the one on top is found.
    QCOMPARE(window.childAt(QPoint(20, 15))->objectName(), onTop);
    // The focus chain follows the table, whatever the stacking.
    auto* box = common::FindControl<QLineEdit>(window, "box");
    auto* list = common::FindControl<QListWidget>(window, "list");
    // Walks past widgets that take no focus, such as labels and the frame. The first one that does
    // must be the list, the next focusable row after the box.
    QWidget* next = box->nextInFocusChain();
    while (next != list && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
    QCOMPARE(next, list);

    auto* rule = common::FindControl<QLabel>(window, "rule");
    auto* frame = common::FindControl<QFrame>(window, "frame");
    QCOMPARE(rule->parentWidget(), frame);
    // The row's {-30, 300, 3000, 30} divided by 15, measured from the frame and not from the
    // window.
    QCOMPARE(rule->geometry(), QRect(-2, 20, 200, 2));
    QCOMPARE(box->geometry(), common::Twips(150, 150, 1500, 300));
    QCOMPARE(frame->frameShape(), QFrame::NoFrame);
    QVERIFY(common::IsHiddenFromAssistiveTechnology(frame));
    QVERIFY(common::IsHiddenFromAssistiveTechnology(rule));
    QVERIFY(!common::IsHiddenFromAssistiveTechnology(box));
    QCOMPARE(rule->palette().color(QPalette::Window), QColor(0x70, 0x8B, 0xDE));
    QVERIFY(rule->autoFillBackground());
    // Only a row that names a background fills one: the rule does, the box does not.
    QVERIFY(!box->autoFillBackground());

    auto* caption = common::FindControl<QLabel>(window, "caption");
    // The box names a caption that stands after it in the table, so the link can be made only once
    // both widgets exist.
    QCOMPARE(caption->buddy(), box);
    QCOMPARE(box->accessibleName(), QStringLiteral("Address"));
    QCOMPARE(list->textElideMode(), Qt::ElideRight);
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);

    auto* close = common::FindControl<common::ChromeLabel>(window, "close");
    QCOMPARE(close->text(), QStringLiteral("X"));
    QCOMPARE(close->access(), common::ChromeLabel::Access::Button);
    // The label shows just "X", so a screen reader needs this name to say what it does.
    QCOMPARE(close->accessibleName(), QStringLiteral("Close"));
    QCOMPARE(close->font().pointSizeF(), 8.25);
  }

  void findControlRefusesAMissingNameOrAnotherType() {
    QWidget window;
    common::BuildControls(window, Table, common::Stacking::BackToFront);
    QVERIFY_THROWS_EXCEPTION(std::logic_error, common::FindControl<QLabel>(window, "nothing"));
    // The caption exists but is a QLabel, so the type asked for is what fails; as the base class
    // QWidget it is found below.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, common::FindControl<QLineEdit>(window, "caption"));
    QVERIFY(common::FindControl<QWidget>(window, "caption"));
  }
};

QTEST_MAIN(TestLayout)
#include "test_layout.moc"

// SPDX-License-Identifier: MIT
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QtTest>

#include "common/accessibility.h"
#include "common/chromelabel.h"

using common::ChromeLabel;

// Checks what assistive technology learns from the program's windows through Qt's accessibility
// interfaces, and what its press action does. Most tests build a Window, fetch interfaces with
// Accessible and compare roles, names, states and children. Press only queues a click, so a test
// must let the event loop run before it counts clicks. The declaration here lets Access values
// stand in a test's data table.
Q_DECLARE_METATYPE(ChromeLabel::Access)

namespace {

// Ends the whole test run when there is no interface, so callers use the result without a null
// check.
QAccessibleInterface* Accessible(QObject* object) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
  if (!iface) qFatal("no accessible interface for %s", qPrintable(object->objectName()));
  return iface;
}

// A null child is listed as "<null>", so the comparison of names fails readably instead of
// crashing here.
QStringList ChildNames(QAccessibleInterface* parent) {
  QStringList names;
  for (int i = 0; i < parent->childCount(); ++i) {
    QAccessibleInterface* child = parent->child(i);
    names << (child ? child->object()->objectName() : QStringLiteral("<null>"));
  }
  return names;
}

// Goes through the action interface as a screen reader does, with no mouse event. A failed QVERIFY
// returns only from this function; the calling test is marked failed but runs on.
void Press(QObject* object) {
  QAccessibleInterface* iface = Accessible(object);
  QVERIFY(iface->actionInterface());
  iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// The program's windows are classes of its own; Qt's keep Qt's interfaces.
class OwnWindow : public QWidget {
  Q_OBJECT
 public:
  OwnWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {}
};

// Q_OBJECT gives the class a class name of its own at run time; without it, it would report itself
// as QDialog.
class OwnDialog : public QDialog {
  Q_OBJECT
};

// A window like the program's: a link, a close button, a caption strip, a
// frame holding a rule, and a labelled text box.
struct Window {
  // Owns the widgets below as their Qt parent, so the pointers stay valid as long as the Window
  // and are not deleted by hand.
  OwnWindow form;
  ChromeLabel* strip = nullptr;
  ChromeLabel* link = nullptr;
  ChromeLabel* close = nullptr;
  QLabel* edge = nullptr;
  QFrame* frame = nullptr;
  QLabel* caption = nullptr;
  QLineEdit* box = nullptr;

  Window() {
    form.setObjectName(QStringLiteral("form"));
    form.setWindowTitle(QStringLiteral("Window"));
    form.resize(300, 200);
    strip = new ChromeLabel(QStringLiteral("strip"), &form);
    common::HideFromAssistiveTechnology(strip);
    strip->setGeometry(0, 0, 300, 20);
    edge = new QLabel(&form);
    edge->setObjectName(QStringLiteral("edge"));
    common::HideFromAssistiveTechnology(edge);
    edge->setGeometry(0, 20, 5, 180);
    frame = new QFrame(&form);
    frame->setObjectName(QStringLiteral("frame"));
    common::HideFromAssistiveTechnology(frame);
    frame->setGeometry(10, 150, 280, 10);
    // A child of the hidden frame, not of the form, and so the case of a widget nested in
    // decoration.
    auto* rule = new QLabel(frame);
    rule->setObjectName(QStringLiteral("rule"));
    common::HideFromAssistiveTechnology(rule);
    // The widgets that stay visible to assistive technology are created in the order caption, box,
    // link, close; decorativeWidgetsAreLeftOut expects the children in that order.
    caption = new QLabel(QStringLiteral("Ruvo To Read"), &form);
    caption->setObjectName(QStringLiteral("caption"));
    caption->setGeometry(10, 40, 80, 20);
    box = new QLineEdit(&form);
    box->setObjectName(QStringLiteral("box"));
    box->setGeometry(100, 40, 150, 20);
    common::NameByLabel(box, caption);
    link = new ChromeLabel(QStringLiteral("link"), &form);
    link->setText(QStringLiteral("Vorch"));
    link->ExposeAs(ChromeLabel::Access::Link);
    link->setGeometry(260, 40, 35, 20);
    close = new ChromeLabel(QStringLiteral("close"), &form);
    close->setText(QStringLiteral("X"));
    // The given name replaces the caption "X" as what is announced.
    close->ExposeAs(ChromeLabel::Access::Button, QStringLiteral("Close"));
    // Lies within the strip's area (300 by 20 from the corner), as a control on top of a hidden
    // widget.
    close->setGeometry(285, 2, 12, 14);
    form.show();
  }
};

}  // namespace

class TestAccessibility : public QObject {
  Q_OBJECT

 private slots:
  void chromeLabelShowsItsAccess_data() {
    QTest::addColumn<ChromeLabel::Access>("access");
    QTest::addColumn<QString>("name");
    // Roles are kept as int, so the column needs no metatype declared for QAccessible::Role.
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("announced");
    QTest::addColumn<bool>("pressable");
    // With an empty name the label's own text is what must be announced.
    QTest::newRow("text") << ChromeLabel::Access::Text << QString() << int(QAccessible::StaticText)
                          << QStringLiteral("Show Feeds") << false;
    QTest::newRow("link by its caption")
        << ChromeLabel::Access::Link << QString() << int(QAccessible::Link)
        << QStringLiteral("Show Feeds") << true;
    QTest::newRow("link with its own name")
        << ChromeLabel::Access::Link << QStringLiteral("Visit Developer's Website")
        << int(QAccessible::Link) << QStringLiteral("Visit Developer's Website") << true;
    QTest::newRow("button") << ChromeLabel::Access::Button << QStringLiteral("Close")
                            << int(QAccessible::Button) << QStringLiteral("Close") << true;
  }

  void chromeLabelShowsItsAccess() {
    QFETCH(ChromeLabel::Access, access);
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QString, announced);
    QFETCH(bool, pressable);
    QWidget form;
    auto* label = new ChromeLabel(QStringLiteral("label"), &form);
    // The tooltip differs from both text and name, so it would show up if it were used for either
    // or for the description.
    label->setToolTip(QStringLiteral("Click to Open the already Subscribed RSS Ruvo"));
    // The interface exists before the label is set up, as when Qt asks early.
    QAccessibleInterface* iface = Accessible(label);
    label->setText(QStringLiteral("Show Feeds"));
    label->ExposeAs(access, name);
    form.show();

    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), announced);
    // The tooltip stays the pointer's: it is no description read on each Tab.
    QCOMPARE(iface->text(QAccessible::Description), QString());
    QCOMPARE(label->toolTip(), QStringLiteral("Click to Open the already Subscribed RSS Ruvo"));
    QVERIFY(!iface->state().invisible);
    QCOMPARE(
        iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()),
        pressable);
    QSignalSpy clicks(label, &ChromeLabel::clicked);
    // Done for the plain text label as well, which must ignore it.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Runs the queued click, and gives a click that should not come its chance to show.
    QCoreApplication::processEvents();
    QCOMPARE(clicks.count(), pressable ? 1 : 0);
  }

  // The press runs the click from the event loop, once, after the call
  // returned: the caller is not held while the click opens a modal window.
  void pressClicksOnceFromTheEventLoop() {
    Window window;
    QSignalSpy clicks(window.link, &ChromeLabel::clicked);
    int presses = 0;
    // Counts the pressed signal, to show that the action gives the click alone and does not
    // imitate a mouse button going down.
    QObject::connect(window.link, &ChromeLabel::pressed, &window.form, [&presses] { ++presses; });
    Press(window.link);
    // Still 0 right after Press returned: the click did not run inside the call.
    QCOMPARE(clicks.count(), 0);
    QTRY_COMPARE(clicks.count(), 1);
    // One more turn of the event loop, so that a second queued click would be counted.
    QCoreApplication::processEvents();
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(presses, 0);
  }

  // Each string is matched by an if in the test below. A row without a matching branch leaves the
  // window idle, so its click arrives and the test fails.
  void pressDoesNothingWhereAClickCannotReach_data() {
    QTest::addColumn<QString>("state");
    QTest::newRow("label disabled") << QStringLiteral("disabled");
    QTest::newRow("window disabled") << QStringLiteral("window disabled");
    QTest::newRow("label hidden") << QStringLiteral("hidden");
    QTest::newRow("window busy with the hourglass") << QStringLiteral("busy");
    QTest::newRow("another window modal") << QStringLiteral("modal");
    QTest::newRow("disabled after the press") << QStringLiteral("disabled later");
  }

  void pressDoesNothingWhereAClickCannotReach() {
    QFETCH(QString, state);
    Window window;
    QDialog modal;
    QSignalSpy clicks(window.link, &ChromeLabel::clicked);
    // The close button is the second target: states of the whole window must silence it too, while
    // disabling or hiding the link must not be expected to.
    QSignalSpy closes(window.close, &ChromeLabel::clicked);
    if (state == QLatin1String("disabled")) window.link->setEnabled(false);
    if (state == QLatin1String("window disabled")) window.form.setEnabled(false);
    if (state == QLatin1String("hidden")) window.link->hide();
    if (state == QLatin1String("busy")) window.form.setCursor(Qt::WaitCursor);
    if (state == QLatin1String("modal")) {
      modal.setWindowModality(Qt::ApplicationModal);
      modal.show();
      // Makes sure the dialog really is the active modal one, or the row would prove nothing.
      QCOMPARE(QApplication::activeModalWidget(), &modal);
    }
    Press(window.link);
    Press(window.close);
    // The press was accepted while the labels were enabled, and the click is still queued; the
    // state has to be looked at again when it runs.
    if (state == QLatin1String("disabled later")) {
      window.link->setEnabled(false);
      window.close->setEnabled(false);
    }
    // Lets the event loop run for 50 ms; without it the counts would be 0 merely because nothing
    // had been delivered.
    QTest::qWait(50);
    QCOMPARE(clicks.count(), 0);
    // In these two states only the link was changed, so the close button's click is free to
    // arrive.
    if (state != QLatin1String("disabled") && state != QLatin1String("hidden"))
      QCOMPARE(closes.count(), 0);

    // Back in its idle state, the same press works.
    window.link->setEnabled(true);
    window.form.setEnabled(true);
    window.link->show();
    window.form.unsetCursor();
    modal.hide();
    Press(window.link);
    // The spy was not cleared, so a count of 1 also shows that no earlier press was held back and
    // delivered now.
    QTRY_COMPARE(clicks.count(), 1);
  }

  void decorativeWidgetsAreLeftOut() {
    Window window;
    QAccessibleInterface* form = Accessible(&window.form);
    QCOMPARE(form->role(), QAccessible::Window);
    QCOMPARE(form->text(QAccessible::Name), QStringLiteral("Window"));
    QCOMPARE(ChildNames(form), (QStringList{QStringLiteral("caption"), QStringLiteral("box"),
                                            QStringLiteral("link"), QStringLiteral("close")}));
    // Index and child must skip the same hidden widgets, or a screen reader moving between
    // siblings would land on the wrong one.
    for (int i = 0; i < form->childCount(); ++i) QCOMPARE(form->indexOfChild(form->child(i)), i);
    QCOMPARE(form->indexOfChild(Accessible(window.edge)), -1);
    for (QWidget* hidden : {static_cast<QWidget*>(window.strip), static_cast<QWidget*>(window.edge),
                            static_cast<QWidget*>(window.frame)}) {
      QAccessibleInterface* iface = Accessible(hidden);
      QVERIFY2(iface->state().invisible, qPrintable(hidden->objectName()));
      // For the frame this matters most: it does have the rule as a child, which must not be
      // reachable through it.
      QCOMPARE(iface->childCount(), 0);
    }
    // A point over a strip finds the window itself, not the strip.
    const QPoint overEdge = window.form.mapToGlobal(QPoint(2, 100));
    QCOMPARE(form->childAt(overEdge.x(), overEdge.y()), nullptr);
    // Falls at (265, 45) in the form, inside the link.
    const QPoint overLink = window.link->mapToGlobal(QPoint(5, 5));
    QAccessibleInterface* found = form->childAt(overLink.x(), overLink.y());
    QVERIFY(found);
    QCOMPARE(found->object(), window.link);
  }

  void dialogsKeepTheirRoleAndLoseOnlyDecoration() {
    OwnDialog own;
    QDialog qts;
    // The same widgets go into a dialog class of the program's and into a plain QDialog, so the
    // two child lists below differ only by the class.
    for (QDialog* dialog : {static_cast<QDialog*>(&own), &qts}) {
      auto* strip = new QLabel(dialog);
      strip->setObjectName(QStringLiteral("strip"));
      common::HideFromAssistiveTechnology(strip);
      auto* text = new QLabel(QStringLiteral("Add a New Ruvo"), dialog);
      text->setObjectName(QStringLiteral("text"));
      dialog->show();
      QCOMPARE(Accessible(dialog)->role(), QAccessible::Dialog);
    }
    QCOMPARE(ChildNames(Accessible(&own)), QStringList{QStringLiteral("text")});
    // A dialog of Qt's own lists its children as Qt does.
    QCOMPARE(ChildNames(Accessible(&qts)),
             (QStringList{QStringLiteral("strip"), QStringLiteral("text")}));
  }

  void controlIsNamedByTheLabelBesideIt() {
    Window window;
    QAccessibleInterface* box = Accessible(window.box);
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Ruvo To Read"));
    // The label is also the box's buddy, so the name comes with a real link between the two
    // widgets and not just as a copied text.
    QCOMPARE(window.caption->buddy(), window.box);
    const auto labelledBy = box->relations(QAccessible::Label);
    // Exactly one label relation, so the caption is not reported twice.
    QCOMPARE(labelledBy.size(), 1);
    QCOMPARE(labelledBy.first().first->object(), window.caption);

    // A list and a label with no common parent and never shown: naming must not depend on either.
    QListWidget list;
    QLabel label(QStringLiteral("Vorched Headlines"));
    common::NameByLabel(&list, &label);
    QCOMPARE(Accessible(&list)->text(QAccessible::Name), QStringLiteral("Vorched Headlines"));
  }
};

// Supplies a main with the QApplication that widgets need. The moc file is included below because
// the Q_OBJECT classes are defined in this source file and not in a header.
QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"

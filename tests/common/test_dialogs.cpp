// SPDX-License-Identifier: MIT
#include "common/dialogs.h"

#include <algorithm>
#include <memory>

#include <QAccessible>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include "buildsettings.h"

class TestDialogs : public QObject {
  Q_OBJECT

 private slots:
  // Feed text quoted in a message box or a prompt shows its tags as written,
  // and a screen reader hears them as written too: nothing renders, nothing
  // is a link.
  void feedTextShowsAsWritten() {
    const QString text = QStringLiteral(
        "The page names its feed: https://feeds.example/ <a href='mailto:me@127.0.0.1'>"
        "<font size=6 color=red>click here</font></a>. Give that address instead.");
    QWidget owner;
    const std::unique_ptr<QMessageBox> box = common::MakeMessageBox(
        &owner, QStringLiteral("Title"), text, common::MessageIcon::Critical);
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QCOMPARE(label->text(), text);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(!(label->textInteractionFlags() & Qt::LinksAccessibleByMouse));
    QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), text);

    const std::unique_ptr<QInputDialog> prompt =
        common::MakeTextPrompt(&owner, QStringLiteral("Rename <b>") + text, QStringLiteral("T"));
    const auto labels = prompt->findChildren<QLabel*>();
    QVERIFY(!labels.isEmpty());
    for (QLabel* each : labels) QCOMPARE(each->textFormat(), Qt::PlainText);
  }

  // Run at scale 1 and, as a second test, at QT_SCALE_FACTOR=2: the sizes are
  // logical pixels, so the prompt grows with the scale on the screen.
  void promptShowsItsTitleAndAFeedAddressWhole_data() {
    QTest::addColumn<QString>("prompt");
    QTest::newRow("label") << QStringLiteral("Enter A Label/Name for Ruvo ");
    QTest::newRow("URL") << QStringLiteral("Enter RSS Ruvo URL");
  }
  void promptShowsItsTitleAndAFeedAddressWhole() {
    QFETCH(QString, prompt);
    const QString title = QStringLiteral("Rezi Duveruv ver " REZI_VERSION_TEXT);
    const qreal scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                            ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                            : 1.0;
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    const std::unique_ptr<QInputDialog> dialog = common::MakeTextPrompt(&owner, prompt, title);
    QCOMPARE(dialog->windowTitle(), title);
    QCOMPARE(dialog->labelText(), prompt);
    QCOMPARE(dialog->textValue(), QString());
    QCOMPARE(dialog->inputMode(), QInputDialog::TextInput);
    QCOMPARE(dialog->parentWidget(), &owner);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QCOMPARE(dialog->devicePixelRatioF(), scale);

    // A 60-character address fits: with the cursor at its end the field has
    // not scrolled, so its first character still stands at the left.
    auto* field = dialog->findChild<QLineEdit*>();
    QVERIFY(field);
    const QString address =
        QStringLiteral("https://www.example.com/news/world/rss/feeds/front-pages.xml");
    QCOMPARE(address.size(), 60);
    field->setText(address);
    field->end(false);
    field->grab();
    QCOMPARE(field->cursorPositionAt(QPoint(field->contentsRect().left() + 3, field->height() / 2)),
             0);
    QVERIFY(field->width() >= common::PromptFieldWidth(field->fontMetrics()));

    // Wide enough for the title with the title bar's icon and buttons, and
    // far wider than the toolkit's own 200 pixels that cut it.
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    QVERIFY(dialog->width() >= common::PromptTitleWidth(QFontMetrics(titleFont), title));
    QVERIFY(dialog->width() > QFontMetrics(titleFont).horizontalAdvance(title) + 100);
  }

  // Message boxes and prompts are as wide as their titles need and open
  // centred over the owner's shown window, or on the screen's centre when
  // the owner is not shown yet (a failure of the load step) or there is none.
  void dialogsFitTheirTitlesAndOpenCentred_data() {
    QTest::addColumn<bool>("prompt");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("title");
    const QString subscriptions = QStringLiteral("Rezi Duveruv ver " REZI_VERSION_TEXT);
    const QString main = QStringLiteral("Rezi Duveruv " REZI_VERSION_TEXT);
    for (const bool prompt : {false, true}) {
      const char* kind = prompt ? "prompt" : "box";
      for (const char* owner : {"shown", "hidden", "none"}) {
        QTest::addRow("%s, %s owner", kind, owner) << prompt << owner << subscriptions;
      }
      QTest::addRow("%s, main window's title", kind) << prompt << "shown" << main;
      QTest::addRow("%s, long title", kind)
          << prompt << "shown" << QStringLiteral("Rezi Duveruv: a title as long as a sentence is");
    }
  }
  void dialogsFitTheirTitlesAndOpenCentred() {
    QFETCH(bool, prompt);
    QFETCH(QString, owner);
    QFETCH(QString, title);
    // A window off the screen's centre, as a moved main window is.
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(37, 61, 502, 360);
    if (owner == QLatin1String("shown")) {
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QWidget* parent = owner == QLatin1String("none") ? nullptr : &window;
    std::unique_ptr<QDialog> dialog;
    if (prompt) {
      dialog = common::MakeTextPrompt(parent, QStringLiteral("Enter RSS Ruvo URL"), title);
    } else {
      dialog = common::MakeMessageBox(parent, title, QStringLiteral("Corrupted Ruvo Data"),
                                      common::MessageIcon::Exclamation);
    }
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const QFontMetrics titleBar(titleFont);
    // No wider than the screen, though.
    const int screenWidth = dialog->screen()->availableGeometry().width();
    QVERIFY2(dialog->width() >= std::min(common::PromptTitleWidth(titleBar, title), screenWidth),
             qPrintable(QString::number(dialog->width())));
    QVERIFY(dialog->width() >= std::min(titleBar.horizontalAdvance(title) + 100, screenWidth));
    const QPoint expected = owner == QLatin1String("shown")
                                ? window.frameGeometry().center()
                                : dialog->screen()->availableGeometry().center();
    QTRY_VERIFY2((dialog->frameGeometry().center() - expected).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("centre at %1,%2, expected %3,%4")
                                .arg(dialog->frameGeometry().center().x())
                                .arg(dialog->frameGeometry().center().y())
                                .arg(expected.x())
                                .arg(expected.y())));
  }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"

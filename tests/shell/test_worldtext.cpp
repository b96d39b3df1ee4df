// SPDX-License-Identifier: MIT
// Headlines in Chinese, Japanese, Korean and emoji drawn on a real X display
// (Xvfb): each must show its glyphs, which differ from the boxes drawn for
// characters no font covers.
#include <QCursor>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "shell/form1.h"
#include "tests/shell/jobends.h"
#include "tests/support/fakedialogs.h"
#include "tests/support/webenginetestmain.h"

namespace {

// Unassigned code points: no font has a glyph for them, so each is a box.
QString Boxes(qsizetype count) { return QString(count, QChar(0x0378)); }

qsizetype CodePoints(const QString& text) { return text.toUcs4().size(); }

}  // namespace

class TestWorldText : public QObject {
  Q_OBJECT

 private slots:
  void headlinesShowGlyphsNotBoxes() {
    const QStringList titles = {
        QStringLiteral("\u4E16\u754C\u65B0\u95FB\u6807\u9898"),        // Chinese
        QStringLiteral("\u4E16\u754C\u306E\u30CB\u30E5\u30FC\u30B9"),  // Japanese
        QStringLiteral("\uC138\uACC4 \uB274\uC2A4"),                   // Korean
        QString::fromUcs4(U"\U0001F4F0\U0001F30D\U0001F680"),          // emoji
        QStringLiteral("World news"),
    };
    QStringList shown = titles;
    for (const QString& title : titles) shown << Boxes(CodePoints(title));
    shown << Boxes(6);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString items;
    for (const QString& title : shown)
      items += QStringLiteral("<item><title>%1</title></item>").arg(title);
    QFile feed(folder.filePath(QStringLiteral("world.xml")));
    QVERIFY(feed.open(QIODevice::WriteOnly));
    feed.write(QStringLiteral("<rss><channel>%1</channel></rss>").arg(items).toUtf8());
    feed.close();

    testsupport::FakeDialogs dialogs;
    shell::Form1 form(dialogs, folder.path().toStdString());
    auto* txtRuvo = form.findChild<QLineEdit*>(QStringLiteral("txtRuvo"));
    auto* list = form.findChild<QListWidget*>(QStringLiteral("lstRuvoHeads"));
    QVERIFY(txtRuvo && list);
    txtRuvo->setText(feed.fileName());
    form.Label6_Click();
    QVERIFY(JobEnds(form));
    QVERIFY(dialogs.messages.empty());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(list->count(), shown.size());
    list->setCurrentItem(nullptr);
    list->clearSelection();
    // No row under the pointer, so none is drawn hovered.
    QCursor::setPos(form.mapToGlobal(QPoint(form.width() + 50, form.height() + 50)));

    const auto grabRow = [list](int row) {
      list->scrollToItem(list->item(row), QAbstractItemView::PositionAtTop);
      return list->viewport()->grab(list->visualItemRect(list->item(row))).toImage();
    };
    // The method tells boxes apart from glyphs: boxes look like boxes.
    const int lastRow = int(shown.size()) - 1;
    QCOMPARE(grabRow(int(titles.size()) + 1), grabRow(int(titles.size()) + 1));
    QCOMPARE(grabRow(int(titles.size())), grabRow(lastRow));  // six boxes each
    for (int row = 0; row < titles.size(); ++row) {
      QVERIFY2(grabRow(row) != grabRow(int(titles.size()) + row),
               qPrintable(QStringLiteral("drawn as boxes: ") + titles[row]));
    }
  }
};

REZI_WEBENGINE_TEST_MAIN(TestWorldText)
#include "test_worldtext.moc"

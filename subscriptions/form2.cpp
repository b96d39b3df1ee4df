// SPDX-License-Identifier: MIT
#include "subscriptions/form2.h"

#include <exception>
#include <stdexcept>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>

#include "common/accessibility.h"
#include "common/dialogs.h"
#include "common/text.h"
#include "common/widgets.h"
#include "subscriptions/loadsubscriptions.h"
#include "subscriptions/subscriptionfile.h"
#include "subscriptions/subscriptiontext.h"

namespace subscriptions {
namespace {

using common::LayoutFont;
using common::ToQColor;
using common::Twips;
using common::Colour::Black;
using common::Colour::Highlight;
using common::Colour::MidBlue;
using common::Colour::Red;
using common::Colour::White;
using common::Colour::WindowBackground;
using common::Colour::WindowText;

const QString ListHint =
    QStringLiteral("Double click to load a Subscribed Ruvo Source to main Window");

class ListWidgetEntries final : public SubscriptionList {
 public:
  explicit ListWidgetEntries(QListWidget* list) : m_list(list) {}
  void RemoveAll() override { m_list->clear(); }
  void Append(const QString& entry) override { m_list->addItem(entry); }

 private:
  QListWidget* m_list;
};

QLabel* MakeLabel(const QString& name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  return label;
}

void MakeStrip(QLabel* strip, const QRect& place) {
  common::HideFromAssistiveTechnology(strip);
  strip->setGeometry(place);
  common::SetBackground(strip, ToQColor(Black));
}

}  // namespace

void FeedList::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  // A list box reports a double click of the primary button only.
  if (event->button() == Qt::LeftButton) emit doubleClickedAnywhere();
}

Form2::Form2(QWidget* owner, common::Dialogs& dialogs, std::string programFolder,
             QLineEdit* txtRuvo, std::function<void()> openDeveloperWebsite)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      m_dialogs(dialogs),
      m_programFolder(std::move(programFolder)),
      m_txtRuvo(txtRuvo),
      m_openDeveloperWebsite(std::move(openDeveloperWebsite)) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("Form2"));
  // The caption is never shown; a screen reader announces the one on the strip.
  setAccessibleName(QStringLiteral("Subscribed Feeds"));
  setFixedSize(Twips(0, 0, 7545, 3900).size());
  setMouseTracking(true);
  common::SetBackground(this, ToQColor(WindowBackground));

  const QFont lucida = LayoutFont(QStringLiteral("Lucida Console"), QFont::Monospace);

  lstFeeds = new FeedList(this);
  lstFeeds->setObjectName(QStringLiteral("lstFeeds"));
  lstFeeds->setGeometry(Twips(690, 510, 6480, 2835));
  lstFeeds->setFont(lucida);
  lstFeeds->setSelectionMode(QAbstractItemView::SingleSelection);
  lstFeeds->setSortingEnabled(false);
  // The blanks of an entry push its URL out of sight: no ellipsis, no scrolling to it.
  common::FitRowsToWidth(lstFeeds, Qt::ElideNone);
  lstFeeds->setToolTip(ListHint);

  Picture1 = new common::ChromeLabel(QStringLiteral("Picture1"), this);
  Picture1->setGeometry(Twips(135, 495, 540, 450));
  Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Picture1->setPixmap(QPixmap(QStringLiteral(":/logo.jpg")));
  common::SetBackground(Picture1, ToQColor(WindowBackground));
  common::SetTextColour(Picture1, ToQColor(WindowText));
  Picture1->setToolTip(QStringLiteral("Visit Developer's Website"));
  Picture1->ExposeAs(common::ChromeLabel::Access::Link,
                     QStringLiteral("Visit Developer's Website"));

  Label5 = MakeLabel(QStringLiteral("Label5"), this);
  Label5->setGeometry(Twips(675, 3360, 6525, 165));
  Label5->setText(ListHint);
  Label5->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label5->setFont(lucida);
  common::NameByLabel(lstFeeds, Label5);

  Label6 = new common::ChromeLabel(QStringLiteral("Label6"), this);
  Label6->setGeometry(Twips(2955, 3585, 1635, 210));
  Label6->setText(QStringLiteral("Add a New Ruvo"));
  Label6->ExposeAs(common::ChromeLabel::Access::Link);
  Label6->setFont(lucida);
  common::SetTextColour(Label6, ToQColor(Highlight));
  Label6->setToolTip(QStringLiteral("Click to add a New RSS Ruvo Source"));

  Label3 = new common::ChromeLabel(QStringLiteral("Label3"), this);
  Label3->setGeometry(Twips(7260, 45, 165, 195));
  Label3->setText(QStringLiteral("X"));
  Label3->ExposeAs(common::ChromeLabel::Access::Button, QStringLiteral("Close"));
  Label3->setFont(LayoutFont(QStringLiteral("John Handy LET"), QFont::Cursive, true));
  common::SetBackground(Label3, ToQColor(White));
  common::SetTextColour(Label3, ToQColor(MidBlue));

  lblHead = MakeLabel(QStringLiteral("lblHead"), this);
  lblHead->setGeometry(Twips(270, 60, 1875, 165));
  lblHead->setText(QStringLiteral("Subscribed Feeds"));
  lblHead->setFont(LayoutFont(QStringLiteral("Courier New"), QFont::Monospace));
  common::SetTextColour(lblHead, ToQColor(White));

  Label1 = MakeLabel(QStringLiteral("Label1"), this);
  MakeStrip(Label1, Twips(0, 0, 7545, 285));
  common::SetTextColour(Label1, ToQColor(White));
  Label2 = MakeLabel(QStringLiteral("Label2"), this);
  MakeStrip(Label2, Twips(-15, 285, 90, 5805));
  Label4 = MakeLabel(QStringLiteral("Label4"), this);
  MakeStrip(Label4, Twips(7455, 270, 90, 5820));
  Label8 = MakeLabel(QStringLiteral("Label8"), this);
  MakeStrip(Label8, Twips(0, 3795, 7485, 120));

  // Back to front, so that each raise() puts the next control above the last.
  QWidget* const backToFront[] = {Label8, Label4, Label2, Label1,   lblHead,
                                  Label3, Label6, Label5, Picture1, lstFeeds};
  for (QWidget* control : backToFront) control->raise();

  connect(Label6, &common::ChromeLabel::clicked, this, &Form2::AddSubscription);
  connect(Label6, &common::ChromeLabel::moved, this,
          [this] { common::SetTextColour(Label6, ToQColor(Red)); });
  connect(Label3, &common::ChromeLabel::clicked, this, &QDialog::reject);
  connect(lstFeeds, &FeedList::doubleClickedAnywhere, this, &Form2::PickSubscription);
  connect(Picture1, &common::ChromeLabel::clicked, this, [this] {
    if (m_openDeveloperWebsite) m_openDeveloperWebsite();
  });
}

void Form2::Load() {
  try {
    LoadSubscriptions();
  } catch (const std::exception&) {
    m_dialogs.ShowMessage(this, SubscriptionWindowTitle, QStringLiteral("No Ruvo Data Found"),
                          common::MessageIcon::Exclamation);
  }
}

void Form2::LoadSubscriptions() {
  ListWidgetEntries entries(lstFeeds);
  subscriptions::LoadSubscriptions(entries, m_dialogs, this, m_programFolder);
}

void Form2::AddSubscription() {
  try {
    const QString label = m_dialogs.AskText(this, QStringLiteral("Enter A Label/Name for Ruvo "),
                                            SubscriptionWindowTitle);
    const std::string labelText = label.toStdString();
    if (common::Trimmed(labelText).empty()) {
      ShowFailure(QStringLiteral("Cannot Add a New Ruvo with out a label. Operation Aborted"));
      return;
    }
    // A separator, a line end or a final colon would split the record
    // differently when it is read back.
    if (!IsStorableLabel(labelText)) {
      ShowFailure(
          QStringLiteral("Cannot Add a New Ruvo with a label that holds \":::::\" or a "
                         "line break, or ends in a colon. Operation Aborted"));
      return;
    }
    const QString url =
        m_dialogs.AskText(this, QStringLiteral("Enter RSS Ruvo URL"), SubscriptionWindowTitle);
    const std::string urlText = url.toStdString();
    if (common::Trimmed(urlText).empty()) {
      ShowFailure(QStringLiteral("Cannot Add a New Ruvo with out an URL. Operation Aborted"));
      return;
    }
    if (!IsStorableUrl(urlText)) {
      ShowFailure(
          QStringLiteral("Cannot Add a New Ruvo with an URL that holds \":::::\" or a line break. "
                         "Operation Aborted"));
      return;
    }
    AppendSubscriptionRecord(m_programFolder, labelText, urlText);
    LoadSubscriptions();
  } catch (const std::exception& failure) {
    ShowFailure(QStringLiteral("Error : ") + QString::fromUtf8(failure.what()));
  }
}

void Form2::PickSubscription() {
  try {
    const QList<QListWidgetItem*> selected = lstFeeds->selectedItems();
    if (selected.isEmpty()) throw std::runtime_error("No Ruvo is selected in the list");
    const std::string url = UrlFromListEntry(selected.front()->text().toStdString());
    m_txtRuvo->setText(QString::fromStdString(url));
    accept();
  } catch (const std::exception& failure) {
    ShowFailure(QStringLiteral("Error : ") + QString::fromUtf8(failure.what()));
  }
}

void Form2::mouseMoveEvent(QMouseEvent* event) {
  // Moves over plain labels reach the window too; only the bare surface counts.
  if (!childAt(event->position().toPoint())) common::SetTextColour(Label6, ToQColor(Highlight));
  QDialog::mouseMoveEvent(event);
}

void Form2::keyPressEvent(QKeyEvent* event) {
  // The window closes by a pick or its close label only, never by Escape.
  if (event->key() == Qt::Key_Escape) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

void Form2::ShowFailure(const QString& text) {
  m_dialogs.ShowMessage(this, SubscriptionWindowTitle, text, common::MessageIcon::Critical);
}

QPoint CentredOver(const QRect& frame, const QSize& size) {
  return {frame.x() + (frame.width() - size.width()) / 2,
          frame.y() + (frame.height() - size.height()) / 2};
}

int ShowSubscriptionWindow(QWidget* owner, common::Dialogs& dialogs, std::string programFolder,
                           QLineEdit* txtRuvo, std::function<void()> openDeveloperWebsite) {
  Form2 form(owner, dialogs, std::move(programFolder), txtRuvo, std::move(openDeveloperWebsite));
  form.Load();
  // Qt would centre it below a title bar the frameless owner does not have.
  if (owner) form.move(CentredOver(owner->frameGeometry(), form.size()));
  return form.exec();
}

}  // namespace subscriptions

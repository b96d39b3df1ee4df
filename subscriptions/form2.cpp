// SPDX-License-Identifier: MIT
#include "subscriptions/form2.h"

#include <exception>
#include <optional>

#include <QLabel>

#include "common/accessibility.h"
#include "common/chrome.h"
#include "common/chromelabel.h"
#include "common/layout.h"
#include "common/widgets.h"
#include "subscriptions/feedlist.h"
#include "subscriptions/loadsubscriptions.h"
#include "subscriptions/subscriptionfile.h"
#include "subscriptions/subscriptiontext.h"

namespace subscriptions {
namespace {

constexpr const char* ListHint = "Double click to load a Subscribed Ruvo Source to main Window";

using common::ChromeLabel;
using common::Control;
using common::Kind;
namespace Colour = common::Colour;
namespace Look = common::Look;

QWidget* MakeFeedList(QWidget* parent) { return new FeedList(parent); }

// The top left corner that centres a window of the size over the frame.
QPoint CentredOver(const QRect& frame, const QSize& size) {
  return {frame.x() + (frame.width() - size.width()) / 2,
          frame.y() + (frame.height() - size.height()) / 2};
}

// Front to back, as the controls lie on each other.
constexpr Control Layout[] = {
    // The blanks of an entry push its URL out of sight: no ellipsis, no
    // scrolling to it.
    {.name = "lstFeeds",
     .kind = Kind::Custom,
     .place = {690, 510, 6480, 2835},
     .font = common::LucidaConsole,
     .tooltip = ListHint,
     .namedBy = "Label5",
     .make = MakeFeedList},
    {.name = "Picture1",
     .kind = Kind::ChromeLabel,
     .place = {135, 495, 540, 450},
     .picture = ":/logo.jpg",
     .textColour = Colour::WindowText,
     .background = Colour::WindowBackground,
     .tooltip = "Visit Developer's Website",
     .access = ChromeLabel::Access::Link,
     .accessName = "Visit Developer's Website",
     .look = Look::TopLeft},
    {.name = "Label5",
     .kind = Kind::Label,
     .place = {675, 3360, 6525, 165},
     .text = ListHint,
     .font = common::LucidaConsole,
     .look = Look::CentredTop},
    {.name = "Label6",
     .kind = Kind::ChromeLabel,
     .place = {2955, 3585, 1635, 210},
     .text = "Add a New Ruvo",
     .font = common::LucidaConsole,
     .textColour = Colour::Highlight,
     .tooltip = "Click to add a New RSS Ruvo Source",
     .access = ChromeLabel::Access::Link},
    common::CloseLabel("Label3", {7260, 45, 165, 195}),
    {.name = "lblHead",
     .kind = Kind::Label,
     .place = {270, 60, 1875, 165},
     .text = "Subscribed Feeds",
     .font = {"Courier New", QFont::Monospace},
     .textColour = Colour::White},
    common::CaptionStrip("Label1", {0, 0, 7545, 285}, common::Caption::Still),
    common::EdgeStrip("Label2", {-15, 285, 90, 5805}),
    common::EdgeStrip("Label4", {7455, 270, 90, 5820}),
    common::EdgeStrip("Label8", {0, 3795, 7485, 120}),
};
static_assert(common::InWholePixels(Layout));

const char* Prompt(TypedField field) {
  return field == TypedField::Label ? "Enter A Label/Name for Ruvo " : "Enter RSS Ruvo URL";
}

// Where an entry of lstFeeds keeps the entry's text as it came from the file.
constexpr int EntryRole = Qt::UserRole;

class ListWidgetEntries final : public SubscriptionList {
 public:
  explicit ListWidgetEntries(QListWidget* list) : m_list(list) {}
  void RemoveAll() override { m_list->clear(); }
  // The list shows the entry on one line, and a screen reader announces its
  // label and URL; the pick reads the entry as it is.
  void Append(const QString& entry) override {
    const std::string text = entry.toStdString();
    auto* item = new QListWidgetItem(QString::fromStdString(ShownListEntry(text)));
    item->setData(EntryRole, entry);
    item->setData(Qt::AccessibleTextRole, QString::fromStdString(SpokenListEntry(text)));
    m_list->addItem(item);
  }

 private:
  QListWidget* m_list;
};

}  // namespace

Form2::Form2(QWidget* owner, common::Dialogs& dialogs, std::string programFolder,
             SetTxtRuvo setTxtRuvo, std::function<void()> openDeveloperWebsite)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      m_dialogs(dialogs),
      m_programFolder(std::move(programFolder)),
      m_setTxtRuvo(std::move(setTxtRuvo)),
      m_openDeveloperWebsite(std::move(openDeveloperWebsite)) {
  setObjectName(QStringLiteral("Form2"));
  // The window has no title bar; the window manager and a screen reader name
  // it by the caption on its strip.
  setWindowTitle(QStringLiteral("Subscribed Feeds"));
  setAccessibleName(QStringLiteral("Subscribed Feeds"));
  setFixedSize(common::Twips(0, 0, 7545, 3900).size());
  common::SetBackground(this, common::ToQColor(Colour::WindowBackground));

  common::BuildControls(*this, Layout, common::Stacking::FrontToBack);
  common::BindControls(*this, &Form2::lstFeeds, "lstFeeds", &Form2::Picture1, "Picture1",
                       &Form2::Label6, "Label6", &Form2::Label3, "Label3");
  lstFeeds->setAccessibleName(QStringLiteral("Subscribed feeds"));
  common::SayWhenEmpty(lstFeeds);
  setTabOrder(lstFeeds, Label6);
  setTabOrder(Label6, Picture1);
  setTabOrder(Picture1, Label3);
  ConnectEvents();
}

void Form2::ConnectEvents() {
  connect(Label6, &ChromeLabel::clicked, this, &Form2::AddSubscription);
  common::LinksFollowPointer(*this, {Label6});
  connect(Label3, &ChromeLabel::clicked, this, &QDialog::reject);
  connect(lstFeeds, &FeedList::doubleClickedAnywhere, this, &Form2::PickSubscription);
  const auto pickCurrent = [this] { PickSubscription(); };
  common::ActOnCurrentEntryByKey(lstFeeds, pickCurrent, false);
  connect(Picture1, &ChromeLabel::clicked, this, [this] {
    if (m_openDeveloperWebsite) m_openDeveloperWebsite();
  });
}

void Form2::Load() {
  try {
    LoadSubscriptions();
  } catch (const std::exception&) {
    Report(QStringLiteral("No Ruvo Data Found"), common::MessageIcon::Exclamation);
  }
}

void Form2::LoadSubscriptions() {
  ListWidgetEntries entries(lstFeeds);
  subscriptions::LoadSubscriptions(entries, m_dialogs, this, m_programFolder);
}

void Form2::AddSubscription() {
  try {
    const std::optional<std::string> label = AskFor(TypedField::Label);
    if (!label) return;
    const std::optional<std::string> url = AskFor(TypedField::Url);
    if (!url) return;
    AppendSubscriptionRecord(m_programFolder, *label, *url);
    LoadSubscriptions();
  } catch (const std::exception& failure) {
    Report(common::ErrorText(failure.what()));
  }
}

std::optional<std::string> Form2::AskFor(TypedField field) {
  std::string typed =
      m_dialogs.AskText(this, QString::fromLatin1(Prompt(field)), SubscriptionWindowTitle)
          .toStdString();
  if (const std::optional<std::string_view> refusal = AddRefusal(field, typed)) {
    Report(QString::fromUtf8(refusal->data(), qsizetype(refusal->size())));
    return std::nullopt;
  }
  return typed;
}

void Form2::PickSubscription() {
  const QList<QListWidgetItem*> selected = lstFeeds->selectedItems();
  if (selected.isEmpty()) {
    Report(common::ErrorText("No Ruvo is selected in the list"));
    return;
  }
  try {
    const std::string url =
        UrlFromListEntry(selected.front()->data(EntryRole).toString().toStdString());
    if (m_setTxtRuvo) m_setTxtRuvo(QString::fromStdString(url));
    accept();
  } catch (const std::exception& failure) {
    Report(common::ErrorText(failure.what()));
  }
}

void Form2::Report(const QString& text, common::MessageIcon icon) {
  m_dialogs.ShowMessage(this, SubscriptionWindowTitle, text, icon);
}

int ShowSubscriptionWindow(QWidget* owner, common::Dialogs& dialogs, std::string programFolder,
                           SetTxtRuvo setTxtRuvo, std::function<void()> openDeveloperWebsite) {
  Form2 form(owner, dialogs, std::move(programFolder), std::move(setTxtRuvo),
             std::move(openDeveloperWebsite));
  form.Load();
  // Qt would centre it below a title bar the frameless owner does not have.
  if (owner) form.move(CentredOver(owner->frameGeometry(), form.size()));
  return form.exec();
}

}  // namespace subscriptions

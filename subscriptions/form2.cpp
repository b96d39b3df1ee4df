// SPDX-License-Identifier: MIT
#include "subscriptions/form2.h"

#include <exception>
#include <optional>

#include <QAction>
#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QThread>

#include "common/accessibility.h"
#include "common/chrome.h"
#include "common/chromelabel.h"
#include "common/layout.h"
#include "common/text.h"
#include "common/widgets.h"
#include "subscriptions/feedlist.h"
#include "subscriptions/loadsubscriptions.h"
#include "subscriptions/opml.h"
#include "subscriptions/subscriptionchanges.h"
#include "subscriptions/subscriptionedit.h"
#include "subscriptions/subscriptionfile.h"
#include "subscriptions/subscriptiontext.h"

namespace subscriptions {
namespace {

// Builds the subscription dialog from a table of controls and connects its controls and menu
// actions to methods that prompt, change the feed file or read it. The file holds the truth: after
// a change the list is cleared and filled from it again, in file order, so that a row number can
// stand for a record's place. Each entry keeps its loaded text under EntryRole, and picks and menu
// actions take the record from there, not from the shown text. Removing, renaming and copying
// share ChangeSelected, which finds the selection, runs the change and reports failures. The
// functions at the end create, load, place and run the dialog modally.
constexpr const char* ListHint = "Double click to load a Subscribed Ruvo Source to main Window";

using common::ChromeLabel;
using common::Control;
using common::Kind;
namespace Colour = common::Colour;
namespace Look = common::Look;

// Layout's make field takes this function, so that lstFeeds is created as a FeedList:
// ConnectEvents needs its two signals, which a plain QListWidget lacks.
QWidget* MakeFeedList(QWidget* parent) { return new FeedList(parent); }

// The length is passed along because a string_view, such as the one cut out by Trimmed, need not
// end in a zero byte.
QString Qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The top left corner that centres a window of the size over the frame.
QPoint CentredOver(const QRect& frame, const QSize& size) {
  // A frame at x 100 and 800 wide puts a window 500 wide at 100 + 300 / 2 = 250. A window wider
  // than the frame sticks out on both sides: a frame of 400 gives 100 - 50 = 50.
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
     .access = ChromeLabel::Access::Button},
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
// A place that InWholePixels turns down stops the build. The numbers are twips, all multiples of
// 15: at 96 dpi the caption strip's 7545 make 503 pixels.
static_assert(common::InWholePixels(Layout));

// Whatever is not Label gets the URL prompt, so a further TypedField value would need a branch of
// its own.
const char* Prompt(TypedField field) {
  return field == TypedField::Label ? "Enter A Label/Name for Ruvo " : "Enter RSS Ruvo URL";
}

// Where an entry of lstFeeds keeps the entry's text as it came from the file.
constexpr int EntryRole = Qt::UserRole;

// Lets the file loader fill a QListWidget through the SubscriptionList interface. It does not own
// the widget and lives for one load.
class ListWidgetEntries final : public SubscriptionList {
 public:
  explicit ListWidgetEntries(QListWidget* list) : m_list(list) {}
  // clear() deletes the items, so no item pointer may be kept across a reload; Selected holds a
  // row number and a record for that reason.
  void RemoveAll() override { m_list->clear(); }
  // The list shows the entry on one line, and a screen reader announces its
  // label and URL; the pick reads the entry as it is.
  void Append(const QString& entry) override {
    // One loaded text gives three forms: the shown line, the spoken line and the untouched entry
    // under EntryRole, which the record is later parsed from.
    const std::string text = entry.toStdString();
    auto* item = new QListWidgetItem(QString::fromStdString(ShownListEntry(text)));
    item->setData(EntryRole, entry);
    item->setData(Qt::AccessibleTextRole, QString::fromStdString(SpokenListEntry(text)));
    // The list owns the item from here on.
    m_list->addItem(item);
  }

 private:
  QListWidget* m_list;
};

}  // namespace

// Builds the window without reading the file; Load does that. The dialogs object is kept by
// reference and has to outlive the window.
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
  // The side strips are longer than the window: Label2 ends at 285 + 5805 = 6090 twips against a
  // height of 3900, and the window's edge cuts off the rest.
  setFixedSize(common::Twips(0, 0, 7545, 3900).size());
  common::SetBackground(this, common::ToQColor(Colour::WindowBackground));

  common::BuildControls(*this, Layout, common::Stacking::FrontToBack);
  // Sets the control pointers by their names in Layout, so an entry renamed there must be renamed
  // here. The code below uses these pointers, which is why building and binding come first.
  common::BindControls(*this, &Form2::lstFeeds, "lstFeeds", &Form2::Picture1, "Picture1",
                       &Form2::Label6, "Label6", &Form2::Label3, "Label3");
  lstFeeds->setAccessibleName(QStringLiteral("Subscribed feeds"));
  common::DescribeList(
      lstFeeds,
      QStringLiteral("Return fetches a feed, Delete removes it, Shift+F10 opens its menu"));
  // Each call places its second control right after its first, so the chain is built in order:
  // list, add label, logo, close label.
  setTabOrder(lstFeeds, Label6);
  setTabOrder(Label6, Picture1);
  setTabOrder(Picture1, Label3);
  // The list's child, so that the window's own stacking holds its controls alone.
  mnuFeeds = new QMenu(lstFeeds);
  mnuFeeds->setObjectName(QStringLiteral("mnuFeeds"));
  // The actions connect straight to member functions without parameters; Qt drops the checked flag
  // that triggered carries.
  const auto addAction = [this](const char* name, const char* text, void (Form2::*run)()) {
    QAction* action = mnuFeeds->addAction(QString::fromUtf8(text));
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, run);
    return action;
  };
  mnuRemove = addAction("mnuRemove", "&Remove", &Form2::RemoveSubscription);
  mnuRename = addAction("mnuRename", "Re&name\u2026", &Form2::RenameSubscription);
  mnuCopyAddress = addAction("mnuCopyAddress", "&Copy Address", &Form2::CopySubscriptionAddress);
  mnuFeeds->addSeparator();
  mnuImport = addAction("mnuImport", "&Import OPML\u2026", &Form2::ImportSubscriptions);
  // No member keeps this action, since ShowFeedMenu neither switches nor highlights it.
  addAction("mnuExport", "&Export OPML\u2026", &Form2::ExportSubscriptions);
  // Delete works on the list as the menu's Remove does, and the menu says so.
  mnuRemove->setShortcut(QKeySequence::Delete);
  // With this context the key works only while a widget holding the action has the focus. The list
  // therefore gets the action too, and Delete pressed on another control removes nothing.
  mnuRemove->setShortcutContext(Qt::WidgetShortcut);
  mnuRemove->setShortcutVisibleInContextMenu(true);
  lstFeeds->addAction(mnuRemove);
  ConnectEvents();
}

// Runs once, at the end of the constructor: it needs the bound controls, and a second run would
// make each click act twice.
void Form2::ConnectEvents() {
  // A lambda, because a connection to a member function pointer cannot supply AddSubscription's
  // default arguments. Both prompts start empty this way.
  connect(Label6, &ChromeLabel::clicked, this, [this] { AddSubscription(); });
  connect(lstFeeds, &FeedList::menuRequested, this, &Form2::ShowFeedMenu);
  common::LinksFollowPointer(*this, {Label6});
  connect(Label3, &ChromeLabel::clicked, this, &QDialog::reject);
  // The signal also comes for a double click beside the entries, so PickSubscription itself has to
  // deal with an empty selection.
  connect(lstFeeds, &FeedList::doubleClickedAnywhere, this, &Form2::PickSubscription);
  const auto pickCurrent = [this] { PickSubscription(); };
  common::ActOnCurrentEntryByKey(lstFeeds, pickCurrent, false);
  connect(Picture1, &ChromeLabel::clicked, this, [this] {
    // Calling an empty std::function would throw, and the callback may be empty.
    if (m_openDeveloperWebsite) m_openDeveloperWebsite();
  });
}

void Form2::Load() {
  try {
    // An unreadable file is already reported further down and does not throw. The handler here is
    // for what still escapes, such as memory running out while parsing, and the window opens all
    // the same.
    LoadSubscriptions();
  } catch (const std::exception&) {
    Report(QStringLiteral("No Ruvo Data Found"), common::MessageIcon::Exclamation);
  }
}

void Form2::LoadSubscriptions() {
  ListWidgetEntries entries(lstFeeds);
  // The qualified name picks the free function; without it the name would mean this member, which
  // takes no arguments.
  subscriptions::LoadSubscriptions(entries, m_dialogs, this, m_programFolder);
}

void Form2::AddSubscription(const QString& label, const QString& url) {
  try {
    // No value means that AskFor has already told the person why, so both early returns are silent
    // and leave the file as it was.
    const std::optional<std::string> typedLabel = AskFor(TypedField::Label, label);
    if (!typedLabel) return;
    const std::optional<std::string> typedUrl = AskFor(TypedField::Url, url);
    if (!typedUrl) return;
    // The check runs against the records of the program folder, not the rows on screen, and before
    // anything is written.
    if (const std::optional<std::string> refusal =
            AddressRefusal(*typedUrl, SubscribedRecords(m_programFolder))) {
      Report(QString::fromStdString(*refusal));
      return;
    }
    // Written first, then reloaded: the new entry reaches the list only by way of the file.
    AppendSubscriptionRecord(m_programFolder, *typedLabel, *typedUrl);
    LoadSubscriptions();
  } catch (const std::exception& failure) {
    Report(common::ErrorText(failure.what()));
  }
}

void Form2::ShowFeedMenu(const QPoint& place) {
  const bool selected = !lstFeeds->selectedItems().isEmpty();
  for (QAction* action : {mnuRemove, mnuRename, mnuCopyAddress}) action->setEnabled(selected);
  // Not exec(): the menu runs in the window's own loop, as every other control.
  mnuFeeds->popup(place);
  // Gives the keyboard a starting point. Without a selection Remove is disabled, so the highlight
  // starts on Import.
  mnuFeeds->setActiveAction(selected ? mnuRemove : mnuImport);
}

// Shows the error itself when nothing is selected, so callers just stop on an empty result.
std::optional<Form2::Selected> Form2::SelectedSubscription() {
  const QList<QListWidgetItem*> selected = lstFeeds->selectedItems();
  if (selected.isEmpty()) {
    Report(common::ErrorText("No Ruvo is selected in the list"));
    return std::nullopt;
  }
  return Selected{lstFeeds->row(selected.front()),
                  RecordOfListEntry(selected.front()->data(EntryRole).toString().toStdString())};
}

// Expects the file to be rewritten already; the row is the one the changed entry had before.
void Form2::ReloadAt(int row) {
  LoadSubscriptions();
  // Without this return an empty list would ask for row -1 below.
  if (lstFeeds->count() == 0) return;
  // Removing row 1 of 5 leaves row 1, the entry that followed. Removing row 4 leaves 4 entries,
  // and min(4, 3) picks the new last one.
  QListWidgetItem* item = lstFeeds->item(std::min(row, lstFeeds->count() - 1));
  lstFeeds->setCurrentItem(item);
  // The menu and the pick go by the selection, not by the current entry, so the item has to be
  // selected as well.
  item->setSelected(true);
}

void Form2::ChangeSelected(const std::function<bool(const Selected&)>& change) {
  try {
    const std::optional<Selected> selected = SelectedSubscription();
    // A change gives false when it wrote nothing: the person declined, the answer was refused, or
    // the address was only copied. The list then stays as it is.
    if (!selected || !change(*selected)) return;
    ReloadAt(selected->row);
  } catch (const SubscriptionChanged& changed) {
    // The rows no longer match the file here, so they are read again without choosing one. Other
    // failures, below, leave the rows alone.
    Report(common::ErrorText(changed.what()));
    LoadSubscriptions();
  } catch (const std::exception& failure) {
    Report(common::ErrorText(failure.what()));
  }
}

void Form2::RemoveSubscription() {
  ChangeSelected([this](const Selected& selected) {
    const QString label = Qs(common::Trimmed(selected.record.Label));
    if (!m_dialogs.AskYesNo(
            this, SubscriptionWindowTitle,
            QStringLiteral("Remove the Ruvo \"%1\" from the subscribed feeds?").arg(label)))
      return false;
    // The record goes along as loaded, untrimmed; only the question shows the trimmed label.
    RemoveSubscriptionRecord(m_programFolder, std::size_t(selected.row), selected.record);
    return true;
  });
}

void Form2::RenameSubscription() {
  ChangeSelected([this](const Selected& selected) {
    const std::string typed =
        m_dialogs
            .AskTextFilledIn(this, QStringLiteral("Enter A New Label/Name for Ruvo "),
                             SubscriptionWindowTitle, Qs(common::Trimmed(selected.record.Label)))
            .toStdString();
    // An empty answer is a cancelled prompt.
    if (common::Trimmed(typed).empty()) return false;
    // Tested before the file is touched, so a refused label leaves the old one in place.
    if (!IsStorableLabel(typed)) {
      Report(
          QStringLiteral("Cannot Rename a Ruvo to a label that holds \":::::\" or a line "
                         "break, or ends in a colon. Operation Aborted"));
      return false;
    }
    // Trimming served only the test for an empty answer: the label is handed on as typed, with its
    // outer blanks.
    RenameSubscriptionRecord(m_programFolder, std::size_t(selected.row), selected.record, typed);
    return true;
  });
}

void Form2::CopySubscriptionAddress() {
  // Borrows ChangeSelected for its selection check and error reports. The false keeps the list
  // from being reloaded, since the file did not change.
  ChangeSelected([](const Selected& selected) {
    QGuiApplication::clipboard()->setText(Qs(common::Trimmed(selected.record.Url)));
    return false;
  });
}

void Form2::ImportSubscriptions() {
  const QString path = m_dialogs.AskFileName(
      this, QStringLiteral("Import OPML"),
      QStringLiteral("OPML files (*.opml *.xml);;All files (*)"), common::Dialogs::FileUse::Open);
  if (path.isEmpty()) return;
  // The reading waits on a child under a feed's deadline: the window keeps
  // answering (and takes no input) meanwhile.
  ImportPlan plan;
  // An exception must not leave the thread's function, so it is carried over in this pointer and
  // thrown again in the window's thread.
  std::exception_ptr failure;
  // The lambda writes to local variables by reference. That holds because the function waits for
  // the thread before it reads them or returns.
  QThread* reading = QThread::create([&] {
    try {
      plan = ImportOpmlFile(m_programFolder, path.toStdString());
    } catch (...) {
      failure = std::current_exception();
    }
  });
  QEventLoop wait;
  // Connected before the start, or a quick reading could finish unheard and the loop would never
  // quit.
  connect(reading, &QThread::finished, &wait, &QEventLoop::quit);
  // The loop below still handles events, so without this a second import or a removal could start
  // while the file is being changed.
  setEnabled(false);
  reading->start();
  wait.exec();
  // The finished signal comes shortly before the thread has really ended, and deleting a QThread
  // that still runs aborts the program.
  reading->wait();
  delete reading;
  setEnabled(true);
  try {
    if (failure) std::rethrow_exception(failure);
    // The list is refreshed first, so that the new feeds are in it while the summary is showing.
    LoadSubscriptions();
    Report(QString::fromStdString(ImportSummaryText(plan, path.toStdString())),
           common::MessageIcon::Information);
  } catch (const std::exception& error) {
    Report(common::ErrorText(error.what()));
  }
}

void Form2::ExportSubscriptions() {
  const QString path = m_dialogs.AskFileName(this, QStringLiteral("Export OPML"),
                                             QStringLiteral("OPML files (*.opml);;All files (*)"),
                                             common::Dialogs::FileUse::Save);
  if (path.isEmpty()) return;
  try {
    const std::size_t count = ExportOpmlFile(m_programFolder, path.toStdString());
    // The path is filled in last, so a percent sign followed by a digit in it is not taken for a
    // place marker.
    Report(QStringLiteral("Wrote %1 feeds to %2.").arg(count).arg(path),
           common::MessageIcon::Information);
  } catch (const std::exception& failure) {
    Report(common::ErrorText(failure.what()));
  }
}

std::optional<std::string> Form2::AskFor(TypedField field, const QString& filledIn) {
  const QString prompt = QString::fromLatin1(Prompt(field));
  // An empty text to fill in means the plain prompt, as when the person clicks the add label.
  std::string typed = (filledIn.isEmpty() ? m_dialogs.AskText(this, prompt, SubscriptionWindowTitle)
                                          : m_dialogs.AskTextFilledIn(
                                                this, prompt, SubscriptionWindowTitle, filledIn))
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
    // The URL is handed over before the window closes. If the entry yields no URL, the exception
    // skips both steps and the window stays open.
    if (m_setTxtRuvo) m_setTxtRuvo(QString::fromStdString(url));
    accept();
  } catch (const std::exception& failure) {
    Report(common::ErrorText(failure.what()));
  }
}

void Form2::Report(const QString& text, common::MessageIcon icon) {
  m_dialogs.ShowMessage(this, SubscriptionWindowTitle, text, icon);
}

namespace {

// Shows the window as ShowSubscriptionWindow says, running first once it is shown.
int ShowWindow(QWidget* owner, common::Dialogs& dialogs, std::string programFolder,
               SetTxtRuvo setTxtRuvo, std::function<void()> openDeveloperWebsite,
               const std::function<void(Form2&)>& first) {
  // The window lives on the stack, so its controls and menu go with it when this function returns.
  Form2 form(owner, dialogs, std::move(programFolder), std::move(setTxtRuvo),
             std::move(openDeveloperWebsite));
  form.Load();
  // Qt would centre it below a title bar the frameless owner does not have.
  if (owner) form.move(CentredOver(owner->frameGeometry(), form.size()));
  // The call is queued and runs inside exec()'s event loop; called directly, it would put up its
  // prompts before the window is visible.
  if (first)
    QMetaObject::invokeMethod(&form, std::bind(first, std::ref(form)), Qt::QueuedConnection);
  return form.exec();
}

}  // namespace

int ShowSubscriptionWindow(QWidget* owner, common::Dialogs& dialogs, std::string programFolder,
                           SetTxtRuvo setTxtRuvo, std::function<void()> openDeveloperWebsite) {
  // The empty last argument means that nothing is queued after showing.
  return ShowWindow(owner, dialogs, std::move(programFolder), std::move(setTxtRuvo),
                    std::move(openDeveloperWebsite), {});
}

int ShowSubscriptionWindowAdding(QWidget* owner, common::Dialogs& dialogs,
                                 std::string programFolder, SetTxtRuvo setTxtRuvo,
                                 std::function<void()> openDeveloperWebsite, const QString& label,
                                 const QString& url) {
  // Capturing by reference is enough: ShowWindow returns only after the window has closed, so both
  // strings outlive the call.
  return ShowWindow(owner, dialogs, std::move(programFolder), std::move(setTxtRuvo),
                    std::move(openDeveloperWebsite),
                    [&label, &url](Form2& form) { form.AddSubscription(label, url); });
}

}  // namespace subscriptions

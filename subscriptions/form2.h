// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QDialog>

class QAction;
class QMenu;

#include "common/dialogs.h"
#include "subscriptions/addrefusal.h"
#include "subscriptions/subscriptiontext.h"

namespace common {
class ChromeLabel;
}  // namespace common

namespace subscriptions {

class FeedList;

// Puts a picked feed's URL into the main window's URL box.
using SetTxtRuvo = std::function<void(const QString& url)>;

// The subscription window: lists the feeds of feeds.dat, adds one, and hands
// the chosen feed's URL to the main window's URL box. Frameless, fixed in size
// and place; owned by the main window, so it has no taskbar entry. Return on
// an entry picks it; Escape closes the window as its close label does. The
// list's menu (right button, Menu key, Shift+F10) removes (also the Delete
// key), renames and copies the address of the selected feed, and imports
// and exports OPML.
class Form2 : public QDialog {
  Q_OBJECT
 public:
  // setTxtRuvo runs at a pick, with the picked URL; openDeveloperWebsite runs
  // on a click on the logo. Either may be empty.
  Form2(QWidget* owner, common::Dialogs& dialogs, std::string programFolder, SetTxtRuvo setTxtRuvo,
        std::function<void()> openDeveloperWebsite);

  // The load step, run before the window is shown: fills lstFeeds from the file.
  void Load();
  // Rebuilds lstFeeds from the file; reports a file that cannot be read.
  void LoadSubscriptions();
  // Asks for a label and a URL, appends them to the file and reloads the
  // list; the prompts hold the texts given. Refuses an address that is not
  // one, or is already subscribed.
  void AddSubscription(const QString& label = {}, const QString& url = {});
  // After one Yes, takes the selected feed out of the file and the list.
  void RemoveSubscription();
  // Asks for a new label for the selected feed, the old one in the prompt.
  void RenameSubscription();
  // Puts the selected feed's URL on the clipboard.
  void CopySubscriptionAddress();
  // Asks for an OPML file and appends the feeds it names; says how many.
  void ImportSubscriptions();
  // Asks for a file and writes the subscriptions to it as OPML.
  void ExportSubscriptions();
  // Hands the selected feed's URL to txtRuvo and closes the window.
  void PickSubscription();

 private:
  void ConnectEvents();
  // Shows the text in a message box of this window.
  void Report(const QString& text, common::MessageIcon icon = common::MessageIcon::Critical);
  // Asks for one of the two texts of a new feed; reports a refused answer
  // and gives nothing then.
  std::optional<std::string> AskFor(TypedField field, const QString& filledIn);
  void ShowFeedMenu(const QPoint& place);
  // The selected entry's place in the file and its record, or nothing (and
  // an error shown) when no entry is selected.
  struct Selected {
    int row;
    SubscriptionRecord record;
  };
  std::optional<Selected> SelectedSubscription();
  // Runs change on the selected entry. A change that gives true rewrote the
  // file: the list is read again with that row current. Reports a failure;
  // after a file changed by something else, the list is read again.
  void ChangeSelected(const std::function<bool(const Selected&)>& change);
  // Reloads the list and makes the row (or the last one before it) current.
  void ReloadAt(int row);

  common::Dialogs& m_dialogs;
  const std::string m_programFolder;
  const SetTxtRuvo m_setTxtRuvo;
  const std::function<void()> m_openDeveloperWebsite;

  // Controls, named as in the layout, that the window's code uses.
  FeedList* lstFeeds;
  common::ChromeLabel* Picture1;
  common::ChromeLabel* Label6;
  common::ChromeLabel* Label3;
  // The list's menu and the actions it offers.
  QMenu* mnuFeeds;
  QAction* mnuRemove;
  QAction* mnuRename;
  QAction* mnuCopyAddress;
  QAction* mnuImport;
};

// Creates the subscription window afresh, runs its load step, shows it
// modally and centred over the owner's frame, and destroys it once it is
// closed. Returns QDialog::Accepted after a pick, QDialog::Rejected otherwise.
int ShowSubscriptionWindow(QWidget* owner, common::Dialogs& dialogs, std::string programFolder,
                           SetTxtRuvo setTxtRuvo, std::function<void()> openDeveloperWebsite);

// The same window, asking at once to add a feed with its two prompts filled
// in: the label and the URL given, which the person may change.
int ShowSubscriptionWindowAdding(QWidget* owner, common::Dialogs& dialogs,
                                 std::string programFolder, SetTxtRuvo setTxtRuvo,
                                 std::function<void()> openDeveloperWebsite, const QString& label,
                                 const QString& url);

}  // namespace subscriptions

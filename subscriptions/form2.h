// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QDialog>

#include "common/dialogs.h"
#include "subscriptions/addrefusal.h"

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
// an entry picks it; Escape closes the window as its close label does.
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
  // Asks for a label and a URL, appends them to the file and reloads the list.
  void AddSubscription();
  // Hands the selected feed's URL to txtRuvo and closes the window.
  void PickSubscription();

 private:
  void ConnectEvents();
  // Shows the text in a message box of this window.
  void Report(const QString& text, common::MessageIcon icon = common::MessageIcon::Critical);
  // Asks for one of the two texts of a new feed; reports a refused answer
  // and gives nothing then.
  std::optional<std::string> AskFor(TypedField field);

  common::Dialogs& m_dialogs;
  const std::string m_programFolder;
  const SetTxtRuvo m_setTxtRuvo;
  const std::function<void()> m_openDeveloperWebsite;

  // Controls, named as in the layout, that the window's code uses.
  FeedList* lstFeeds;
  common::ChromeLabel* Picture1;
  common::ChromeLabel* Label6;
  common::ChromeLabel* Label3;
};

// Creates the subscription window afresh, runs its load step, shows it
// modally and centred over the owner's frame, and destroys it once it is
// closed. Returns QDialog::Accepted after a pick, QDialog::Rejected otherwise.
int ShowSubscriptionWindow(QWidget* owner, common::Dialogs& dialogs, std::string programFolder,
                           SetTxtRuvo setTxtRuvo, std::function<void()> openDeveloperWebsite);

}  // namespace subscriptions

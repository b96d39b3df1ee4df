// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>

#include <QDialog>
#include <QListWidget>

class QLabel;
class QLineEdit;

namespace common {
class ChromeLabel;
class Dialogs;
}  // namespace common

namespace subscriptions {

// The list of subscribed feeds: reports every double click of the left button
// on it, also one that lands beside the entries.
class FeedList : public QListWidget {
  Q_OBJECT
 public:
  using QListWidget::QListWidget;

 signals:
  void doubleClickedAnywhere();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The subscription window: lists the feeds of feeds.dat, adds one, and hands
// the chosen feed's URL to the main window's URL box. Frameless, fixed in size
// and place; owned by the main window, so it has no taskbar entry.
class Form2 : public QDialog {
  Q_OBJECT
 public:
  // txtRuvo is the main window's URL box, which a pick replaces;
  // openDeveloperWebsite runs on a click on the logo and may be empty.
  Form2(QWidget* owner, common::Dialogs& dialogs, std::string programFolder, QLineEdit* txtRuvo,
        std::function<void()> openDeveloperWebsite);

  // The load step, run before the window is shown: fills lstFeeds from the file.
  void Load();
  // Rebuilds lstFeeds from the file; reports a file that cannot be read.
  void LoadSubscriptions();
  // Asks for a label and a URL, appends them to the file and reloads the list.
  void AddSubscription();
  // Puts the selected feed's URL into txtRuvo and closes the window.
  void PickSubscription();

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowFailure(const QString& text);

  common::Dialogs& m_dialogs;
  const std::string m_programFolder;
  QLineEdit* const m_txtRuvo;
  const std::function<void()> m_openDeveloperWebsite;

  FeedList* lstFeeds;
  common::ChromeLabel* Picture1;
  QLabel* Label5;
  common::ChromeLabel* Label6;
  common::ChromeLabel* Label3;
  QLabel* lblHead;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label4;
  QLabel* Label8;
};

// The top left corner that centres a window of the size over the frame.
QPoint CentredOver(const QRect& frame, const QSize& size);

// Creates the subscription window afresh, runs its load step, shows it
// modally and centred over the owner's frame, and destroys it once it is
// closed. Returns QDialog::Accepted after a pick, QDialog::Rejected otherwise.
int ShowSubscriptionWindow(QWidget* owner, common::Dialogs& dialogs, std::string programFolder,
                           QLineEdit* txtRuvo, std::function<void()> openDeveloperWebsite);

}  // namespace subscriptions

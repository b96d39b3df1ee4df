// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QString>
#include <QUrl>
#include <QWidget>

#include "buildsettings.h"
#include "common/dialogs.h"
#include "feeds/ruvofeed.h"
#include "shell/windowdrag.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace common {
class ChromeLabel;
}

namespace shell {

class BrowserPane;

// The main window: the URL box, the headline list, the browser pane and the
// chrome around them. Its operations are the methods below; the logic that
// needs no window lives in the core libraries.
class Form1 : public QWidget {
  Q_OBJECT
 public:
  // The window's caption, also shown in its caption strip.
  static constexpr const char* Caption = "Rezi Duveruv";
  // The title of the window's message boxes.
  static constexpr const char* MessageTitle = "Rezi Duveruv " REZI_VERSION_TEXT;

  // programFolder: where the pages and the subscription file live.
  Form1(common::Dialogs& dialogs, std::string programFolder, QWidget* parent = nullptr);
  ~Form1() override;

  // The load step: icon and caption into the caption strip, then the welcome
  // page; a failure is reported and ends the step.
  void Load();
  // Shows the window, centred on the screen.
  void ShowCentred();

  // Fetches and lists the feed in txtRuvo; throws on failure.
  void LoadHeadlines();
  // The bounds of the next loads (a seam for tests; the defaults otherwise).
  void SetLoadOptions(const feeds::LoadOptions& options);
  feeds::HeadlineDetails GetHeadlineDetails(std::int16_t position) const;
  // Writes the selected headline's page and shows it; throws on failure.
  void ShowHeadline();
  // Writes the welcome page, shows it and makes the pane visible; throws.
  void ShowWelcomePage();

  // Handlers of the window's events.
  void Label6_Click();
  void lstRuvoHeads_DblClick();
  void Label13_Click();
  void Picture1_Click();
  void wb1_StatusTextChange(const QString& text);

 protected:
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  // The controls that take the focus, in the order of Tab.
  std::array<QWidget*, 7> FocusOrder() const;
  // Once the headline page just sent to the pane has loaded, the status line
  // announces it.
  void AnnounceShownHeadline(bool loaded);
  void ConnectEvents();
  void DragWindow(QMouseEvent* press);
  void EnterLoadingState();
  void ReturnToIdle();
  // Reports a failure in a message box of this window.
  void ShowError(std::string_view description);

  common::Dialogs& m_dialogs;
  const std::string m_programFolder;
  feeds::LoadOptions m_loadOptions;
  // The latest load's result and its items; the table keeps each item's
  // result alive on its own.
  std::shared_ptr<const feeds::RuvoDocument> RuvoDocument;
  std::optional<feeds::RuvoItemTable> RuvoItemTable;
  WindowDrag m_drag{*this};
  // The headline page on its way to the pane, and its headline.
  struct ShownHeadline {
    QUrl page;
    QString title;
  };
  std::optional<ShownHeadline> m_shownHeadline;

  // Controls, named as in the layout, that the window's code uses.
  BrowserPane* wb1;
  common::ChromeLabel* Label1;
  QLabel* imglogo;
  common::ChromeLabel* lblHead;
  common::ChromeLabel* Label3;
  QLineEdit* txtRuvo;
  common::ChromeLabel* Label6;
  QListWidget* lstRuvoHeads;
  common::ChromeLabel* Label13;
  common::ChromeLabel* Picture1;
  QLabel* Label9;
  QLabel* lblStBar;
};

}  // namespace shell

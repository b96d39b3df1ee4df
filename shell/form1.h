// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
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
#include "store/readingsession.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace common {
class ChromeLabel;
class JobStop;
}  // namespace common

namespace shell {

class BrowserPane;
class HeadlineMarks;
class PageReader;
class WindowJob;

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
  // Brings the window to the front and, for an address, puts it in txtRuvo
  // and fetches it; a load or a page on its way is stopped for it.
  void ReadRuvo(const QString& address);

  // Starts fetching the feed in txtRuvo unless the window is busy; when the
  // load ends, its headlines are listed or its failure reported.
  void LoadHeadlines();
  // The bounds of the next loads (a seam for tests; the defaults otherwise).
  void SetLoadOptions(const feeds::LoadOptions& options);
  feeds::HeadlineDetails GetHeadlineDetails(std::int16_t position) const;
  // Starts writing the selected headline's page unless the window is busy,
  // and shows it once written; throws at once when the headline lacks
  // details, and a failure on the way is reported.
  void ShowHeadline();
  // Writes the welcome page, shows it and makes the pane visible; throws.
  void ShowWelcomePage();
  // Whether a load or a headline page is on its way: a start of either does
  // nothing meanwhile.
  bool Busy() const { return m_job != nullptr; }

  // Handlers of the window's events.
  void Label6_Click();
  void lstRuvoHeads_DblClick();
  void Label13_Click();
  // Ctrl+D: the subscription window's Add, its prompts filled in with the
  // listed feed's own title (else a name from its address) and the URL box's
  // address; a feed picked there is fetched.
  void SubscribeToShownFeed();
  void Picture1_Click();
  void wb1_StatusTextChange(const QString& text);

 signals:
  // A load or a headline page has ended and the window is idle again.
  void Idle();

 protected:
  // The close label and the window's close end the window's job at once.
  void closeEvent(QCloseEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  // The controls that take the focus, in the order of Tab.
  std::array<QWidget*, 7> FocusOrder() const;
  // Where the focus goes for the pane: with assistive technology on, the
  // page's reader; otherwise the engine's own view.
  QWidget* PaneStop() const;
  // Once the headline page just sent to the pane has loaded, the status line
  // announces it.
  void AnnounceShownHeadline(bool loaded);
  void ConnectEvents();
  void DragWindow(QMouseEvent* press);
  void EnterLoadingState();
  void ReturnToIdle();
  // Runs work as the window's one job; end gets the job on this thread once
  // the work is over. Throws when no thread can be started.
  void StartJob(std::function<void(common::JobStop&)> work,
                std::function<void(const WindowJob&)> end);
  // The end of a load: the list, the status line's announcement or the
  // failure's report, and the focus back on the link that started it.
  void EndLoad(const WindowJob& job, store::LoadResult loaded, bool refocus);
  // Starts a load on the window's job: work gives its result.
  void StartLoad(std::function<store::LoadResult(const feeds::LoadOptions&)> work);
  // A fetch that failed with a copy stored: says so and offers the copy.
  void OfferStoredCopy(const store::CopyOffer& offer, bool refocus);
  // What the store could not do, once, in a message box.
  void ShowStoreProblem();
  // A feed picked in the subscription window goes into txtRuvo, and the
  // status line says so.
  void TakePickedAddress(const QString& url);
  // A headline whose page cannot be written says why; any other failure of
  // a headline, that it lacks details.
  void ShowHeadlineFailure(const std::exception_ptr& failure);
  // Reports a failure in a message box of this window.
  void ShowError(std::string_view description);

  common::Dialogs& m_dialogs;
  const std::string m_programFolder;
  feeds::LoadOptions m_loadOptions;
  // What is read, and each feed's last copy, kept in the program folder.
  store::ReadingSession m_reading;
  HeadlineMarks* m_marks = nullptr;
  // The latest load's result and its items; the table keeps each item's
  // result alive on its own.
  std::shared_ptr<const feeds::RuvoDocument> RuvoDocument;
  std::optional<feeds::RuvoItemTable> RuvoItemTable;
  // The URL box's text when the latest load started.
  QString m_listedAddress;
  WindowDrag m_drag{*this};
  // The headline page on its way to the pane, and its headline.
  struct ShownHeadline {
    QUrl page;
    QString title;
  };
  std::optional<ShownHeadline> m_shownHeadline;
  // The load or the headline page on its way, one at a time: while it is
  // set, the window is busy.
  WindowJob* m_job = nullptr;

  // Controls, named as in the layout, that the window's code uses.
  BrowserPane* wb1;
  PageReader* m_reader;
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

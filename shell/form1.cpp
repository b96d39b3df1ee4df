// SPDX-License-Identifier: MIT
#include "shell/form1.h"

#include <algorithm>
#include <array>
#include <exception>

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>

#include "buildsettings.h"
#include "common/accessibility.h"
#include "common/accessibletext.h"
#include "common/chrome.h"
#include "common/isolatedjob.h"
#include "common/layout.h"
#include "common/programfolder.h"
#include "common/textfile.h"
#include "common/widgets.h"
#include "feeds/failuretext.h"
#include "pages/pages.h"
#include "pages/readingtext.h"
#include "shell/browserpane.h"
#include "shell/headlinemarks.h"
#include "shell/module1.h"
#include "shell/pagereader.h"
#include "shell/readabletext.h"
#include "shell/shortcuts.h"
#include "shell/statusline.h"
#include "shell/windowjob.h"
#include "store/readingstore.h"
#include "subscriptions/form2.h"
#include "subscriptions/subscriptionedit.h"

namespace shell {
namespace {

using common::ChromeLabel;
using common::Control;
using common::Kind;
namespace Colour = common::Colour;
namespace Look = common::Look;

QString Qs(const std::string& text) { return QString::fromStdString(text); }

QWidget* MakePane(QWidget* parent) { return new BrowserPane(parent); }

// The fetch link and the "Show Feeds" link: links to the eye, buttons to
// assistive technology, since each runs a command rather than going to a page.
constexpr Control Link(const char* name, common::Place place, const char* text, const char* tooltip,
                       unsigned look = 0) {
  return {.name = name,
          .kind = Kind::ChromeLabel,
          .place = place,
          .text = text,
          .font = {"Lucida Console", QFont::Monospace, false, true},
          .textColour = Colour::Highlight,
          .tooltip = tooltip,
          .access = ChromeLabel::Access::Button,
          .look = look};
}

// A borderless frame beside the pane, and the rule it holds along the pane's edge.
constexpr Control Frame(const char* name, common::Place place) {
  return {
      .name = name, .kind = Kind::Frame, .place = place, .background = Colour::WindowBackground};
}
// The rule is a child of the frame, so its place counts from the frame's corner: Label11, at -60,
// begins left of Frame1 and is cut off at its edge.
constexpr Control Rule(const char* name, common::Place place, const char* frame) {
  return {.name = name,
          .kind = Kind::Label,
          .place = place,
          .parent = frame,
          .background = Colour::MidBlue,
          .look = Look::Decorative};
}

// The layout tables of both windows mirror, row by row, the places in twips
// and the looks of the layout the program is held to, so that a reviewer can
// compare them line by line; the code that builds them is common/layout.cpp.
//
// Back to front: the pane first, so that the frames' rules lie over its
// edges; the caption strip before the icon, title and close label; the edge
// strips over everything.
constexpr Control Layout[] = {
    {.name = "wb1",
     .kind = Kind::Custom,
     .place = {405, 2070, 6705, 2055},
     .look = Look::StartsHidden | Look::TakesFocus,
     .make = MakePane},
    common::CaptionStrip("Label1", {0, 0, 7545, 435}, common::Caption::Moves),
    {.name = "imglogo",
     .kind = Kind::Label,
     .place = {90, 15, 480, 450},
     .look = Look::Decorative | Look::Stretched},
    {.name = "lblHead",
     .kind = Kind::ChromeLabel,
     .place = {765, 90, 3795, 300},
     .font = {"Lucida Sans Unicode", QFont::SansSerif, true},
     .textColour = Colour::White},
    common::CloseLabel("Label3", {7260, 90, 165, 195}),
    {.name = "Label5",
     .kind = Kind::Label,
     .place = {255, 615, 1440, 210},
     .text = "Ruvo To Read",
     .font = common::LucidaConsole,
     .textColour = Colour::WindowText},
    {.name = "txtRuvo",
     .kind = Kind::TextBox,
     .place = {1785, 555, 4665, 375},
     .text = common::DefaultRuvoUrl,
     .font = common::LucidaConsole,
     .namedBy = "Label5"},
    Link("Label6", {6735, 600, 555, 210}, "Vorch",
         "Click to grab the Specified RSS Ruvo (Return in the URL box; F5 or Ctrl+R again)"),
    {.name = "Label7",
     .kind = Kind::Label,
     .place = {255, 1095, 1440, 315},
     .text = "Vorched Headlines",
     .font = common::LucidaConsole,
     .textColour = Colour::WindowText,
     .look = Look::WordWrap},
    // One height for every row keeps the layout cheap for big feeds.
    {.name = "lstRuvoHeads",
     .kind = Kind::List,
     .place = {1785, 990, 4665, 855},
     .font = common::LucidaConsole,
     .tooltip = "Double click on a headline to view the News item",
     .namedBy = "Label7",
     .look = Look::UniformRows | Look::ElideRight},
    Link("Label13", {6690, 1155, 615, 465}, "Show Feeds",
         "Click to Open the already Subscribed RSS Ruvo (Ctrl+Shift+S)",
         Look::WordWrap | Look::TopLeft),
    // The rules along the pane's top, bottom and left edges.
    Frame("Frame1", {315, 1875, 6930, 225}),
    Rule("Label11", {-60, 195, 6855, 30}, "Frame1"),
    Frame("Frame2", {300, 4095, 6930, 210}),
    Rule("Label12", {15, 0, 6810, 30}, "Frame2"),
    Frame("Frame3", {255, 2025, 180, 2490}),
    Rule("Label10", {60, 0, 30, 2265}, "Frame3"),
    {.name = "Picture1",
     .kind = Kind::ChromeLabel,
     .place = {6555, 4545, 540, 450},
     .picture = ":/logo.jpg",
     .background = Colour::WindowBackground,
     .tooltip = "Visit Developer's Website",
     .access = ChromeLabel::Access::Link,
     .accessName = "Visit Developer's Website",
     .look = Look::TopLeft | Look::TakesFocus},
    // Its text names the developer's website, set with the controls.
    {.name = "Label9",
     .kind = Kind::Label,
     .place = {1440, 4620, 5025, 240},
     .font = {"Arial", QFont::SansSerif},
     .textColour = Colour::DarkGrey},
    {.name = "lblStBar",
     .kind = Kind::Label,
     .place = {75, 5070, 7635, 225},
     .font = {"MS Serif", QFont::Serif},
     .textColour = Colour::WindowText,
     .look = Look::Boxed | Look::StatusBar},
    common::EdgeStrip("Label2", {0, 435, 90, 5805}),
    common::EdgeStrip("Label4", {7440, 420, 90, 5820}),
    common::EdgeStrip("Label8", {0, 5295, 7485, 120}),
};
// Checked while compiling, so a row whose place is off the pixel grid fails the build.
static_assert(common::InWholePixels(Layout));

}  // namespace

Form1::Form1(common::Dialogs& dialogs, std::string programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_dialogs(dialogs),
      m_programFolder(std::move(programFolder)),
      m_reading(m_programFolder) {
  setObjectName(QStringLiteral("Form1"));
  common::ReadTextBoxesWhole();
  // Load copies this title into lblHead and the icon into imglogo, because a frameless window has
  // no title bar of the system's to show them. Both must be set before Load runs.
  setWindowTitle(QString::fromLatin1(Caption));
  setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
  // The size is fixed because the table gives each control an absolute place, which would not
  // follow a resize.
  setFixedSize(common::Twips(0, 0, 7530, 5400).size());
  common::SetBackground(this, common::ToQColor(Colour::White));
  // The controls come first: ConnectEvents connects signals of the pointers that CreateControls
  // binds.
  CreateControls();
  ConnectEvents();
}

// The job stops and its thread ends before any control goes.
Form1::~Form1() { delete m_job; }

void Form1::CreateControls() {
  common::BuildControls(*this, Layout, common::Stacking::BackToFront);
  // Ties the members to the controls just built, by the names in the Layout table. A control
  // renamed there must be renamed here too, and no member may be used before this call.
  common::BindControls(*this, &Form1::wb1, "wb1", &Form1::Label1, "Label1", &Form1::imglogo,
                       "imglogo", &Form1::lblHead, "lblHead", &Form1::Label3, "Label3",
                       &Form1::txtRuvo, "txtRuvo", &Form1::Label6, "Label6", &Form1::lstRuvoHeads,
                       "lstRuvoHeads", &Form1::Label13, "Label13", &Form1::Picture1, "Picture1",
                       &Form1::Label9, "Label9", &Form1::lblStBar, "lblStBar");

  Label9->setText(QStringLiteral("Written by the Rezi Duveruv developers, ") +
                  Qs(pages::WebsiteLinkText(common::DeveloperWebsiteUrl)));
  // The mouse events of an item view arrive at its viewport, not at the list itself, so
  // eventFilter has to watch the viewport to see a double click.
  lstRuvoHeads->viewport()->installEventFilter(this);
  m_marks = new HeadlineMarks(lstRuvoHeads, m_reading, [this] { ShowStoreProblem(); });
  common::DescribeList(lstRuvoHeads,
                       QStringLiteral("Return opens a headline, Ctrl+M marks it read or unread"));
  common::QuietSelectionOnFocus(txtRuvo);
  // The rules along the pane's edges lie over its outer pixels.
  common::MarkFocus(wb1, 3);
  common::MarkFocus(txtRuvo);
  // The reader is a child of the pane and covers it. PaneStop chooses which of the two takes the
  // focus, and focusNextPrevChild relies on this parentage to count a focused reader as the pane's
  // stop.
  m_reader = new PageReader(wb1);
  m_reader->setGeometry(wb1->rect());
  // The targets are passed as functions, not as widgets, because the pane's stop depends on
  // whether assistive technology is active at the time of asking.
  InstallShortcuts(
      *this, *txtRuvo,
      {[this] { return static_cast<QWidget*>(txtRuvo); },
       [this] { return static_cast<QWidget*>(lstRuvoHeads); }, [this] { return PaneStop(); }},
      [this] { Label13_Click(); });
  const std::array order = FocusOrder();
  // Links each stop to the one before it: seven stops take six calls, so the loop starts at 1.
  for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

QWidget* Form1::PaneStop() const {
  // Asked anew at each call, so a screen reader started while the window is open is taken into
  // account.
  return QAccessible::isActive() ? static_cast<QWidget*>(m_reader) : wb1;
}

std::array<QWidget*, 7> Form1::FocusOrder() const {
  // The one list of focus stops, used both for Qt's tab order and by focusNextPrevChild. The pane
  // stands in it as wb1 even when the reader takes its focus. A new stop also changes the array's
  // size in the return type.
  return {txtRuvo, Label6, lstRuvoHeads, Label13, wb1, Picture1, Label3};
}

void Form1::ConnectEvents() {
  connect(Label6, &ChromeLabel::clicked, this, &Form1::Label6_Click);
  connect(Label13, &ChromeLabel::clicked, this, &Form1::Label13_Click);
  connect(Picture1, &ChromeLabel::clicked, this, &Form1::Picture1_Click);
  connect(wb1, &BrowserPane::StatusTextChange, this, &Form1::wb1_StatusTextChange);
  connect(wb1, &QWebEngineView::loadFinished, this, &Form1::AnnounceShownHeadline);

  // Keys do what the pointer does.
  connect(txtRuvo, &QLineEdit::returnPressed, this, [this] {
    // The key goes by the state of the link: EnterLoadingState disables Label6 for the length of a
    // load, and Return should then do no more than a click on it.
    if (common::TakesPress(Label6)) Label6_Click();
  });
  const auto openCurrent = [this] { lstRuvoHeads_DblClick(); };
  common::ActOnCurrentEntryByKey(lstRuvoHeads, openCurrent, true);
  // F5 and Ctrl+R fetch again, asking the server whether the feed changed.
  for (const QKeySequence keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
    auto* again = new QShortcut(keys, this);
    connect(again, &QShortcut::activated, this, [this] {
      if (common::TakesPress(Label6)) Label6_Click();
    });
  }

  // The chrome: moves, hover colours and the close label.
  for (ChromeLabel* strip : {Label1, lblHead}) {
    // Press, move and release work on the same m_drag: DragWindow starts it, Follow moves the
    // window and End finishes. The title label needs the connections too, since it lies over the
    // caption strip and gets the pointer there.
    connect(strip, &ChromeLabel::pressed, this, &Form1::DragWindow);
    connect(strip, &ChromeLabel::moved, this, [this](QMouseEvent* move) { m_drag.Follow(*move); });
    connect(strip, &ChromeLabel::released, this, [this] { m_drag.End(); });
  }
  common::LinksFollowPointer(*this, {Label13, Label6});
  common::CloseLabelFollowsPointer(*Label3, *Label1);
  // Goes through closeEvent, which stops a running job.
  connect(Label3, &ChromeLabel::clicked, this, &QWidget::close);
  // As browsers keep a bookmark; no screen reader takes the key.
  new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this, this, &Form1::SubscribeToShownFeed);
}

// StartLoad copies these options for each load, so a change made during a load takes effect with
// the next one.
void Form1::SetLoadOptions(const feeds::LoadOptions& options) { m_loadOptions = options; }

void Form1::Load() {
  try {
    imglogo->setPixmap(windowIcon().pixmap(QSize(41, 37)));
    lblHead->setText(windowTitle());
    ShowWelcomePage();
  } catch (const std::exception& failure) {
    ShowError(failure.what());
  }
}

void Form1::ShowCentred() {
  // Without a screen the pointer is null, and the window is shown wherever the system puts it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect place = frameGeometry();
    place.moveCenter(screen->availableGeometry().center());
    move(place.topLeft());
  }
  show();
  txtRuvo->setFocus();
}

void Form1::ReadRuvo(const QString& address) {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  // An empty address asks only for the window to come to the front; the feed listed and any
  // running job stay as they are.
  if (address.isEmpty()) return;
  txtRuvo->setText(address);
  if (!Busy()) return LoadHeadlines();
  // Connected before the stop is asked for, so that the end of the job cannot be missed.
  // LoadHeadlines reads the URL box when it runs: with two addresses handed over during one job,
  // the box holds the second, the first call fetches it and the other finds the window busy. Each
  // connection serves one Idle.
  connect(this, &Form1::Idle, this, &Form1::LoadHeadlines, Qt::SingleShotConnection);
  m_job->Stop();
}

void Form1::LoadHeadlines() {
  // The address is read here, on the window's thread, and captured as a plain string, because the
  // function runs on the job's thread, where widgets must not be touched.
  StartLoad([this, source = txtRuvo->text().toStdString()](const feeds::LoadOptions& options) {
    return m_reading.Load(source, options);
  });
}

void Form1::StartLoad(std::function<store::LoadResult(const feeds::LoadOptions&)> work) {
  if (Busy()) return;
  // A load disables the link and so moves the focus on; it comes back after.
  const bool refocus = Label6->hasFocus();
  feeds::LoadOptions options = m_loadOptions;
  // Shared by the two functions below: the work fills it on the job's thread, and the end reads it
  // once the job has finished. That order is what makes a lock unnecessary.
  const auto loaded = std::make_shared<store::LoadResult>();
  try {
    StartJob(
        [work = std::move(work), options, loaded](common::JobStop& stop) mutable {
          // The stop belongs to the job and exists only once the job does, so it is put into the
          // options here. Writing to the captured copy is why the lambda is mutable.
          options.stop = &stop;
          *loaded = work(options);
        },
        [this, loaded, refocus, source = txtRuvo->text()](const WindowJob& job) {
          // The address as it was when the load began, since the user may edit the box meanwhile.
          // SubscribeToShownFeed compares the box with it.
          m_listedAddress = source;
          EndLoad(job, std::move(*loaded), refocus);
        });
  } catch (const std::exception& failure) {
    ShowError(failure.what());
    return;
  }
  // Reached only when the job could be started; otherwise the window keeps its document and its
  // listed headlines.
  RuvoDocument.reset();
  EnterLoadingState();
}

void Form1::EndLoad(const WindowJob& job, store::LoadResult loaded, bool refocus) {
  // A window closed during its load shows nothing more.
  if (job.Stopped()) {
    // Even a stopped load must undo EnterLoadingState: ReadRuvo stops a job to start another in
    // the same window, which stays open.
    ReturnToIdle();
    return;
  }
  std::optional<std::string> failure;
  try {
    // Brings a failure of the job's thread into this try block, so that it is reported in the same
    // way as a failure while listing.
    if (job.Failure()) std::rethrow_exception(job.Failure());
    if (loaded.offer) {
      // The controls are given back before the question is asked, so a user who declines the copy
      // has a usable window.
      ReturnToIdle();
      ShowStoreProblem();
      OfferStoredCopy(*loaded.offer, refocus);
      return;
    }
    RuvoDocument = loaded.listing->document;
    if (!RuvoItemTable) RuvoItemTable.emplace();
    QStringList titles;
    // A failure partway through still lists what was read: if the third title throws, the first
    // two get their rows and marks, and the exception goes on to the outer handler to be shown.
    try {
      feeds::ListHeadlines(RuvoDocument, *RuvoItemTable, [&titles](std::string_view title) {
        titles.append(ReadableText(title));
      });
    } catch (...) {
      lstRuvoHeads->addItems(titles);
      m_marks->Show(*loaded.listing);
      throw;
    }
    lstRuvoHeads->addItems(titles);
    m_marks->Show(*loaded.listing);
  } catch (const std::exception& thrown) {
    failure = thrown.what();
  }
  // Empties the status line, so it has to come before the texts written there below.
  ReturnToIdle();
  // A failure is spoken by its message box alone.
  if (failure) {
    ShowError(*failure);
    // Return in the URL box then fetches the feed the page names.
    if (const std::optional<std::string> named = feeds::NamedFeedOfPage(*failure)) {
      txtRuvo->setText(Qs(*named));
      txtRuvo->setFocus(Qt::OtherFocusReason);
      // Keeps the last step of this method from taking the focus back from the URL box to the
      // link.
      refocus = false;
    }
  } else if (const std::size_t listed = std::size_t(lstRuvoHeads->count()),
             fresh = std::min(loaded.listing->NewCount(), listed);
             loaded.listing->fetchedBefore && fresh > 0) {
    // Without a fetch before, or with nothing new since, the count alone.
    const QString text = Qs(NewHeadlinesText(fresh, listed));
    // The new headlines are capped at the rows shown: 5 counted as new with 3 rows listed are
    // announced as 3 of 3.
    lblStBar->setText(text);
    common::Announce(lblStBar, text);
  } else {
    common::Announce(lblStBar, Qs(LoadOutcomeText(std::size_t(lstRuvoHeads->count()))));
  }
  ShowStoreProblem();
  // The focus goes back only where the link had it before the load, and only while this window is
  // the active one.
  if (refocus && Label6->isEnabled() && isActiveWindow()) Label6->setFocus(Qt::OtherFocusReason);
}

void Form1::OfferStoredCopy(const store::CopyOffer& offer, bool refocus) {
  common::Announce(lblStBar, common::ErrorText(offer.failure));
  const QString text = common::ErrorText(offer.failure) +
                       QStringLiteral("\n\nA copy of this feed fetched on ") +
                       Qs(store::FetchedAtText(offer.fetchedAt)) +
                       QStringLiteral(" is stored. Read the stored copy?");
  if (!m_dialogs.AskYesNo(this, QString::fromLatin1(MessageTitle), text)) {
    // Declining loads nothing, and the list stays empty as EnterLoadingState left it.
    if (refocus && Label6->isEnabled() && isActiveWindow()) Label6->setFocus(Qt::OtherFocusReason);
    return;
  }
  // A new load can start from within the end of the last one because StartJob clears m_job before
  // it calls that end. The result carries no offer, so a stored copy that fails to load is
  // reported as an error and the question is not asked again.
  StartLoad([this, source = offer.address](const feeds::LoadOptions& options) {
    return store::LoadResult{m_reading.LoadStoredCopy(source, options), std::nullopt};
  });
}

void Form1::ShowStoreProblem() {
  if (const std::optional<std::string> problem = m_reading.TakeProblem())
    m_dialogs.ShowMessage(this, QString::fromLatin1(MessageTitle), Qs(*problem),
                          common::MessageIcon::Exclamation);
}

void Form1::EnterLoadingState() {
  lstRuvoHeads->clear();
  m_marks->Clear();
  lblStBar->setText(QStringLiteral("Loading Ruvo"));
  common::Announce(lblStBar, lblStBar->text());
  setCursor(Qt::WaitCursor);
  Label6->setEnabled(false);
  // Keeps the user from opening a headline from the list while its rows are being replaced.
  lstRuvoHeads->setEnabled(false);
}

void Form1::ReturnToIdle() {
  unsetCursor();
  lblStBar->setText(QString());
  Label6->setEnabled(true);
  lstRuvoHeads->setEnabled(true);
}

void Form1::StartJob(std::function<void(common::JobStop&)> work,
                     std::function<void(const WindowJob&)> end) {
  auto* job = new WindowJob(std::move(work), this);
  m_job = job;
  connect(job, &WindowJob::finished, this, [this, job, end = std::move(end)] {
    // Cleared before the end runs, so that the end finds the window free and may start the next
    // job, as OfferStoredCopy does.
    m_job = nullptr;
    // Deleted later, not at once: the job is the sender of the signal being handled, and the end
    // on the next line still reads from it.
    job->deleteLater();
    end(*job);
    // An end that starts the next job (the stored copy read) is not idle.
    if (m_job == nullptr) emit Idle();
  });
}

feeds::HeadlineDetails Form1::GetHeadlineDetails(std::int16_t position) const {
  return feeds::GetHeadlineDetails(RuvoItemTable, position);
}

void Form1::ShowHeadline() {
  if (Busy()) return;
  const QList<QListWidgetItem*> selected = lstRuvoHeads->selectedItems();
  // With nothing selected the row is -1, and that is the position the details are asked for.
  const int row = selected.isEmpty() ? -1 : lstRuvoHeads->row(selected.first());
  feeds::HeadlineDetails details = GetHeadlineDetails(static_cast<std::int16_t>(row));
  const std::string path = common::ProgramFilePath(m_programFolder, pages::HeadlinePageName);
  const QString title = lstRuvoHeads->item(row)->text();
  // The page's fields are judged in a child process, up to its deadline, and
  // the page (megabytes where a field is) written off the window's thread;
  // the window's close stops the judging.
  const auto reading = std::make_shared<pages::ReadingDocument>();
  // The work captures no pointer to the form, only its own details, the path and the shared
  // document, so it touches nothing the window's thread uses at the same time.
  StartJob(
      [details = std::move(details), path, reading](common::JobStop& stop) {
        // Makes the stop known to the code called on this thread, since HeadlinePageText has no
        // parameter for it. It must stay in scope for as long as the page is being made.
        const common::JobStopForThisThread judgingStops(stop);
        const std::string page = pages::HeadlinePageText(details);
        // A stop that came while the page was made leaves the file at the path untouched.
        if (!stop.Stopped()) common::WriteTextFile(path, page);
        if (!stop.Stopped()) *reading = pages::ReadingDocumentOf(page);
      },
      [this, path, title, row, reading](const WindowJob& job) {
        // A stop is no failure: nothing is shown, and the headline is not marked read.
        if (job.Stopped()) return;
        if (job.Failure()) {
          ShowHeadlineFailure(job.Failure());
          return;
        }
        // Marked only now that the page is written. The row still means the same headline, because
        // StartLoad starts nothing while a job is running and so the list was not refilled.
        m_marks->MarkRead(row, true);
        wb1->Navigate(Qs(path));
        m_reader->Show(*reading, QStringLiteral("Headline page: ") + title);
        // Navigate does not wait for the load, so this is in place when loadFinished calls
        // AnnounceShownHeadline.
        m_shownHeadline = {QUrl::fromLocalFile(Qs(path)), title};
      });
}

void Form1::AnnounceShownHeadline(bool loaded) {
  // The signal comes for the welcome page too, and for a page already replaced by another; the
  // address tells whether it is the headline's.
  if (!m_shownHeadline || wb1->url() != m_shownHeadline->page) return;
  const QString title = m_shownHeadline->title;
  // Forgotten whether or not the load succeeded, so that one opening is announced at most once.
  // The title is copied first, since the reset destroys it.
  m_shownHeadline.reset();
  if (loaded) common::Announce(lblStBar, Qs(HeadlineShownText(title.toStdString())));
}

void Form1::ShowWelcomePage() {
  const std::string path = common::ProgramFilePath(m_programFolder, pages::WelcomePageName);
  const std::string page = pages::WelcomePageText(common::DeveloperWebsiteUrl);
  common::WriteTextFile(path, page);
  wb1->Navigate(Qs(path));
  m_reader->Show(pages::ReadingDocumentOf(page), QStringLiteral("Welcome page"));
  // The pane starts hidden in the Layout table and appears here, after its first page has been
  // written and sent to it.
  wb1->setVisible(true);
}

void Form1::Label6_Click() { LoadHeadlines(); }

void Form1::lstRuvoHeads_DblClick() {
  // Catches what fails before the job starts, such as looking up the details. What fails inside
  // the job arrives through job.Failure(), and both end in ShowHeadlineFailure.
  try {
    ShowHeadline();
  } catch (...) {
    ShowHeadlineFailure(std::current_exception());
  }
}

void Form1::ShowHeadlineFailure(const std::exception_ptr& failure) {
  try {
    // Rethrown to sort the failure by its type: a file error shows its own text, any other
    // standard exception the fixed one below.
    std::rethrow_exception(failure);
  } catch (const common::FileError& fileFailure) {
    // The headline had its details; the page could not be written.
    ShowError(fileFailure.what());
  } catch (const std::exception&) {
    ShowError("The News Headline lacks details");
  }
}

// A picked subscription is fetched at once.
void Form1::Label13_Click() {
  // The call returns when the window has closed. A picked address is put into the URL box by the
  // first callback, and LoadHeadlines reads it from there, so nothing is fetched unless the window
  // was accepted.
  if (subscriptions::ShowSubscriptionWindow(
          this, m_dialogs, m_programFolder, [this](const QString& url) { TakePickedAddress(url); },
          [this] { Picture1_Click(); }) == QDialog::Accepted)
    LoadHeadlines();
}

void Form1::SubscribeToShownFeed() {
  const QString url = txtRuvo->text().trimmed();
  // The listed feed's own name while the box still holds its address.
  const bool listed =
      RuvoDocument && RuvoDocument->channelTitle && m_listedAddress.trimmed() == url;
  // StartLoad drops the document when a load begins, so the title cannot be that of an earlier
  // feed. Without a title, or after the box was edited, the label is made from the address.
  const QString label =
      Qs(listed ? *RuvoDocument->channelTitle : subscriptions::SuggestedLabel(url.toStdString()));
  if (subscriptions::ShowSubscriptionWindowAdding(
          this, m_dialogs, m_programFolder, [this](const QString& url) { TakePickedAddress(url); },
          [this] { Picture1_Click(); }, label, url) == QDialog::Accepted)
    LoadHeadlines();
}

void Form1::TakePickedAddress(const QString& url) {
  txtRuvo->setText(url);
  common::Announce(lblStBar, QStringLiteral("Address in the URL box: ") + url);
}

void Form1::Picture1_Click() {
  Module1::OpenUrl(common::DeveloperWebsiteUrl, std::nullopt, Module1::SW_SHOWMAXIMIZED);
}

void Form1::wb1_StatusTextChange(const QString& text) {
  // Where StatusLineText gives nothing, the bar keeps the text it has.
  if (const auto shown = StatusLineText(text.toStdString()))
    lblStBar->setText(ReadableText(*shown));
}

// Tab and Shift+Tab go round the controls in their fixed order, however the
// pane's render widget came into the focus chain; a control that cannot take
// the focus now (hidden or disabled) is passed over.
bool Form1::focusNextPrevChild(bool next) {
  const std::array order = FocusOrder();
  const QWidget* focused = focusWidget();
  // A stop also holds the focus when a widget inside it does, as the reader or the engine's render
  // widget does inside the pane.
  const auto holder = std::find_if(order.begin(), order.end(), [focused](const QWidget* stop) {
    return focused == stop || (focused != nullptr && stop->isAncestorOf(focused));
  });
  // The focus is on none of the stops, or nowhere, so Qt's own order decides.
  if (holder == order.end()) return QWidget::focusNextPrevChild(next);
  const std::size_t from = static_cast<std::size_t>(holder - order.begin());
  for (std::size_t step = 1; step < order.size(); ++step) {
    // Going back adds the size less the step, which keeps the unsigned index from falling below
    // zero: from stop 0 of 7, one step back is (0 + 6) % 7 = 6, the close label, and one step on
    // from 6 is 7 % 7 = 0, the URL box.
    QWidget* candidate = order[(from + (next ? step : order.size() - step)) % order.size()];
    if (candidate->isVisible() && candidate->isEnabled()) {
      (candidate == wb1 ? PaneStop() : candidate)
          ->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  // No other stop can take the focus; answering true leaves it where it is.
  return true;
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  // A list box reports a double click of the primary button only.
  if (watched == lstRuvoHeads->viewport() && event->type() == QEvent::MouseButtonDblClick &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && lstRuvoHeads->isEnabled()) {
    // The event ends here, so the list does not act on the same double click as well.
    lstRuvoHeads_DblClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void Form1::closeEvent(QCloseEvent* event) {
  // Only asks the job to stop and does not wait for it, so the window closes at once. The ends of
  // the jobs check Stopped() and show nothing; the destructor deletes a job still there.
  if (m_job) m_job->Stop();
  QWidget::closeEvent(event);
}

void Form1::DragWindow(QMouseEvent* press) { m_drag.Start(*press); }

void Form1::ShowError(std::string_view description) {
  m_dialogs.ShowMessage(this, QString::fromLatin1(MessageTitle), common::ErrorText(description),
                        common::MessageIcon::Critical);
}

}  // namespace shell

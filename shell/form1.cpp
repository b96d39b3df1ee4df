// SPDX-License-Identifier: MIT
#include "shell/form1.h"

#include <algorithm>
#include <array>
#include <exception>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include "buildsettings.h"
#include "common/accessibility.h"
#include "common/programfolder.h"
#include "common/textfile.h"
#include "common/widgets.h"
#include "feeds/pages.h"
#include "shell/browserpane.h"
#include "shell/loadwithoutfreezing.h"
#include "shell/module1.h"
#include "shell/statusline.h"
#include "subscriptions/form2.h"

namespace shell {
namespace {

using common::ChromeLabel;
using common::LayoutFont;
using common::Twips;

QString Qs(const std::string& text) { return QString::fromStdString(text); }

QLabel* MakeLabel(const char* name, QWidget* parent, QRect place) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(place);
  return label;
}

ChromeLabel* MakeChromeLabel(const char* name, QWidget* parent, QRect place) {
  auto* label = new ChromeLabel(QString::fromLatin1(name), parent);
  label->setGeometry(place);
  return label;
}

QFrame* MakeFrame(const char* name, QWidget* parent, QRect place) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QString::fromLatin1(name));
  common::HideFromAssistiveTechnology(frame);
  frame->setGeometry(place);
  frame->setFrameShape(QFrame::NoFrame);
  common::SetBackground(frame, common::ToQColor(common::Colour::WindowBackground));
  return frame;
}

QLabel* MakeStrip(const char* name, QWidget* parent, QRect place, std::uint32_t colour) {
  QLabel* strip = MakeLabel(name, parent, place);
  common::HideFromAssistiveTechnology(strip);
  common::SetBackground(strip, common::ToQColor(colour));
  return strip;
}

void SetLink(ChromeLabel* link, const char* text, const char* tooltip) {
  link->ExposeAs(ChromeLabel::Access::Link);
  link->setText(QString::fromLatin1(text));
  link->setFont(LayoutFont(QStringLiteral("Lucida Console"), QFont::Monospace, false, true));
  link->setToolTip(QString::fromLatin1(tooltip));
  common::SetTextColour(link, common::ToQColor(common::Colour::Highlight));
}

}  // namespace

Form1::Form1(common::Dialogs& dialogs, std::string programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_dialogs(dialogs),
      m_programFolder(std::move(programFolder)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromLatin1(Caption));
  setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
  setFixedSize(Twips(0, 0, 7530, 5400).size());
  common::SetBackground(this, common::ToQColor(common::Colour::White));
  setMouseTracking(true);
  CreateControls();
}

Form1::~Form1() = default;

void Form1::CreateControls() {
  const QColor white = common::ToQColor(common::Colour::White);
  const QColor midBlue = common::ToQColor(common::Colour::MidBlue);
  const QColor windowText = common::ToQColor(common::Colour::WindowText);
  const QFont console = LayoutFont(QStringLiteral("Lucida Console"), QFont::Monospace);

  // Created back to front: the pane first, so that the frames' rules lie over
  // its edges; the caption strip before the icon, title and close label.
  wb1 = new BrowserPane(this);
  wb1->setObjectName(QStringLiteral("wb1"));
  wb1->setGeometry(Twips(405, 2070, 6705, 2055));
  wb1->setVisible(false);

  Label1 = MakeChromeLabel("Label1", this, Twips(0, 0, 7545, 435));
  common::HideFromAssistiveTechnology(Label1);
  common::SetBackground(Label1, common::ToQColor(common::Colour::Black));
  common::SetTextColour(Label1, white);

  imglogo = MakeLabel("imglogo", this, Twips(90, 15, 480, 450));
  common::HideFromAssistiveTechnology(imglogo);
  imglogo->setScaledContents(true);

  lblHead = MakeChromeLabel("lblHead", this, Twips(765, 90, 3795, 300));
  lblHead->setFont(LayoutFont(QStringLiteral("Lucida Sans Unicode"), QFont::SansSerif, true));
  common::SetTextColour(lblHead, white);

  Label3 = MakeChromeLabel("Label3", this, Twips(7260, 90, 165, 195));
  Label3->setText(QStringLiteral("X"));
  Label3->ExposeAs(ChromeLabel::Access::Button, QStringLiteral("Close"));
  Label3->setFont(LayoutFont(QStringLiteral("John Handy LET"), QFont::Cursive, true));
  common::SetBackground(Label3, white);
  common::SetTextColour(Label3, midBlue);

  Label5 = MakeLabel("Label5", this, Twips(255, 615, 1440, 210));
  Label5->setText(QStringLiteral("Ruvo To Read"));
  Label5->setFont(console);
  common::SetTextColour(Label5, windowText);

  txtRuvo = new QLineEdit(this);
  txtRuvo->setObjectName(QStringLiteral("txtRuvo"));
  txtRuvo->setGeometry(Twips(1785, 555, 4665, 375));
  txtRuvo->setFont(console);
  txtRuvo->setText(QString::fromUtf8(common::DefaultRuvoUrl));
  common::NameByLabel(txtRuvo, Label5);

  Label6 = MakeChromeLabel("Label6", this, Twips(6735, 600, 555, 210));
  SetLink(Label6, "Vorch", "Click to grab the Specified RSS Ruvo");

  Label7 = MakeLabel("Label7", this, Twips(255, 1095, 1440, 315));
  Label7->setText(QStringLiteral("Vorched Headlines"));
  Label7->setFont(console);
  // Captions wrap at the label's width, as the layout expects of them.
  Label7->setWordWrap(true);
  common::SetTextColour(Label7, windowText);

  lstRuvoHeads = new QListWidget(this);
  lstRuvoHeads->setObjectName(QStringLiteral("lstRuvoHeads"));
  lstRuvoHeads->setGeometry(Twips(1785, 990, 4665, 855));
  lstRuvoHeads->setFont(console);
  lstRuvoHeads->setToolTip(QStringLiteral("Double click on a headline to view the News item"));
  lstRuvoHeads->setSortingEnabled(false);
  lstRuvoHeads->setSelectionMode(QAbstractItemView::SingleSelection);
  // One height for every row keeps the layout cheap for big feeds.
  lstRuvoHeads->setUniformItemSizes(true);
  common::FitRowsToWidth(lstRuvoHeads, Qt::ElideRight);
  lstRuvoHeads->viewport()->installEventFilter(this);
  common::NameByLabel(lstRuvoHeads, Label7);

  Label13 = MakeChromeLabel("Label13", this, Twips(6690, 1155, 615, 465));
  SetLink(Label13, "Show Feeds", "Click to Open the already Subscribed RSS Ruvo");
  Label13->setWordWrap(true);
  Label13->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  Frame1 = MakeFrame("Frame1", this, Twips(315, 1875, 6930, 225));
  Label11 = MakeStrip("Label11", Frame1, Twips(-60, 195, 6855, 30), common::Colour::MidBlue);
  Frame2 = MakeFrame("Frame2", this, Twips(300, 4095, 6930, 210));
  Label12 = MakeStrip("Label12", Frame2, Twips(15, 0, 6810, 30), common::Colour::MidBlue);
  Frame3 = MakeFrame("Frame3", this, Twips(255, 2025, 180, 2490));
  Label10 = MakeStrip("Label10", Frame3, Twips(60, 0, 30, 2265), common::Colour::MidBlue);

  Picture1 = MakeChromeLabel("Picture1", this, Twips(6555, 4545, 540, 450));
  Picture1->setPixmap(QPixmap(QStringLiteral(":/logo.jpg")));
  Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Picture1->setToolTip(QStringLiteral("Visit Developer's Website"));
  Picture1->ExposeAs(ChromeLabel::Access::Link, QStringLiteral("Visit Developer's Website"));
  Picture1->setFocusPolicy(Qt::StrongFocus);
  common::SetBackground(Picture1, common::ToQColor(common::Colour::WindowBackground));

  Label9 = MakeLabel("Label9", this, Twips(1440, 4620, 5025, 240));
  Label9->setText(QStringLiteral("Written by the Rezi Duveruv developers, ") +
                  Qs(feeds::WebsiteLinkText(common::DeveloperWebsiteUrl)));
  Label9->setFont(LayoutFont(QStringLiteral("Arial"), QFont::SansSerif));
  common::SetTextColour(Label9, common::ToQColor(common::Colour::DarkGrey));

  lblStBar = MakeLabel("lblStBar", this, Twips(75, 5070, 7635, 225));
  lblStBar->setFrameShape(QFrame::Box);
  lblStBar->setLineWidth(1);
  lblStBar->setFont(LayoutFont(QStringLiteral("MS Serif"), QFont::Serif));
  common::SetTextColour(lblStBar, windowText);

  Label2 = MakeStrip("Label2", this, Twips(0, 435, 90, 5805), common::Colour::Black);
  Label4 = MakeStrip("Label4", this, Twips(7440, 420, 90, 5820), common::Colour::Black);
  Label8 = MakeStrip("Label8", this, Twips(0, 5295, 7485, 120), common::Colour::Black);

  wb1->setFocusPolicy(Qt::StrongFocus);
  setTabOrder(txtRuvo, lstRuvoHeads);
  setTabOrder(lstRuvoHeads, wb1);
  setTabOrder(wb1, Picture1);

  connect(Label6, &ChromeLabel::clicked, this, &Form1::Label6_Click);
  connect(Label13, &ChromeLabel::clicked, this, &Form1::Label13_Click);
  connect(Picture1, &ChromeLabel::clicked, this, &Form1::Picture1_Click);
  connect(wb1, &BrowserPane::StatusTextChange, this, &Form1::wb1_StatusTextChange);

  // The chrome: moves, hover colours and the close label.
  connect(Label1, &ChromeLabel::pressed, this, &Form1::DragWindow);
  connect(lblHead, &ChromeLabel::pressed, this, &Form1::DragWindow);
  for (ChromeLabel* strip : {Label1, lblHead}) {
    connect(strip, &ChromeLabel::moved, this, &Form1::FollowDrag);
    connect(strip, &ChromeLabel::released, this, &Form1::EndDrag);
  }
  connect(Label1, &ChromeLabel::moved, this,
          [this, white] { common::SetBackground(Label3, white); });
  connect(Label3, &ChromeLabel::moved, this,
          [this] { common::SetBackground(Label3, common::ToQColor(common::Colour::LightGrey)); });
  connect(Label6, &ChromeLabel::moved, this,
          [this] { common::SetTextColour(Label6, common::ToQColor(common::Colour::Red)); });
  connect(Label13, &ChromeLabel::moved, this,
          [this] { common::SetTextColour(Label13, common::ToQColor(common::Colour::Red)); });
  connect(Label3, &ChromeLabel::clicked, this, &QWidget::close);
}

void Form1::SetLoadOptions(const feeds::LoadOptions& options) { m_loadOptions = options; }

void Form1::Load() {
  try {
    imglogo->setPixmap(windowIcon().pixmap(QSize(41, 37)));
    lblHead->setText(windowTitle());
    ShowWelcomePage();
  } catch (const std::exception& failure) {
    m_dialogs.ShowMessage(this, QString::fromLatin1(MessageTitle),
                          QStringLiteral("Error : ") + QString::fromUtf8(failure.what()),
                          common::MessageIcon::Critical);
  }
}

void Form1::ShowCentred() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect place = frameGeometry();
    place.moveCenter(screen->availableGeometry().center());
    move(place.topLeft());
  }
  show();
  txtRuvo->setFocus();
}

void Form1::LoadHeadlines() {
  lstRuvoHeads->clear();
  QCoreApplication::processEvents();
  lblStBar->setText(QStringLiteral("Loading Ruvo"));
  setCursor(Qt::WaitCursor);
  Label6->setEnabled(false);
  lstRuvoHeads->setEnabled(false);
  const IdleOnExit idle(*this);

  RuvoDocument.reset();
  QCoreApplication::processEvents();
  const std::string source = txtRuvo->text().toStdString();
  RunWithoutFreezing([&] { RuvoDocument = feeds::LoadRuvoDocument(source, m_loadOptions); });

  if (!RuvoItemTable) RuvoItemTable.emplace();
  QStringList titles;
  try {
    feeds::ListHeadlines(RuvoDocument, *RuvoItemTable,
                         [&titles](std::string&& title) { titles.append(Qs(title)); });
  } catch (...) {
    lstRuvoHeads->addItems(titles);
    throw;
  }
  lstRuvoHeads->addItems(titles);
  QCoreApplication::processEvents();
}

feeds::HeadlineDetails Form1::GetHeadlineDetails(std::int16_t position) const {
  return feeds::GetHeadlineDetails(RuvoItemTable, position);
}

void Form1::ShowHeadline() {
  const QList<QListWidgetItem*> selected = lstRuvoHeads->selectedItems();
  const int row = selected.isEmpty() ? -1 : lstRuvoHeads->row(selected.first());
  const feeds::HeadlineDetails details = GetHeadlineDetails(static_cast<std::int16_t>(row));
  const std::string path = common::ProgramFilePath(m_programFolder, feeds::HeadlinePageName);
  // Each field is judged in a child process, up to its deadline: the window
  // paints meanwhile.
  std::string page;
  RunWithoutFreezing([&] { page = feeds::HeadlinePageText(details); });
  common::WriteTextFile(path, page);
  wb1->Navigate(Qs(path));
}

void Form1::ShowWelcomePage() {
  const std::string path = common::ProgramFilePath(m_programFolder, feeds::WelcomePageName);
  common::WriteTextFile(path, feeds::WelcomePageText(common::DeveloperWebsiteUrl));
  wb1->Navigate(Qs(path));
  wb1->setVisible(true);
}

void Form1::Label6_Click() {
  try {
    LoadHeadlines();
  } catch (const std::exception& failure) {
    m_dialogs.ShowMessage(this, QString::fromLatin1(MessageTitle),
                          QStringLiteral("Error : ") + QString::fromUtf8(failure.what()),
                          common::MessageIcon::Critical);
  }
}

void Form1::lstRuvoHeads_DblClick() {
  try {
    ShowHeadline();
  } catch (const common::FileError& failure) {
    // The headline had its details; the page could not be written.
    m_dialogs.ShowMessage(this, QString::fromLatin1(MessageTitle),
                          QStringLiteral("Error : ") + QString::fromUtf8(failure.what()),
                          common::MessageIcon::Critical);
  } catch (const std::exception&) {
    m_dialogs.ShowMessage(this, QString::fromLatin1(MessageTitle),
                          QStringLiteral("Error : The News Headline lacks details"),
                          common::MessageIcon::Critical);
  }
}

void Form1::Label13_Click() {
  subscriptions::ShowSubscriptionWindow(this, m_dialogs, m_programFolder, txtRuvo,
                                        [this] { Picture1_Click(); });
}

void Form1::Picture1_Click() {
  Module1::OpenUrl(common::DeveloperWebsiteUrl, std::nullopt, Module1::SW_SHOWMAXIMIZED);
}

void Form1::wb1_StatusTextChange(const QString& text) {
  if (const auto shown = StatusLineText(text.toStdString())) lblStBar->setText(Qs(*shown));
}

void Form1::mouseMoveEvent(QMouseEvent* event) {
  // Only a move over the bare surface restores the links; moves that plain
  // labels pass up to the window do not count.
  if (childAt(event->position().toPoint()) == nullptr) {
    const QColor rest = common::ToQColor(common::Colour::Highlight);
    common::SetTextColour(Label13, rest);
    common::SetTextColour(Label6, rest);
  }
  QWidget::mouseMoveEvent(event);
}

// Tab and Shift+Tab go round the four controls in their fixed order, however
// the pane's render widget came into the focus chain; a control that cannot
// take the focus now (hidden or disabled) is passed over.
bool Form1::focusNextPrevChild(bool next) {
  const std::array<QWidget*, 4> order{txtRuvo, lstRuvoHeads, wb1, Picture1};
  const QWidget* focused = focusWidget();
  const auto holder = std::find_if(order.begin(), order.end(), [focused](const QWidget* stop) {
    return focused == stop || (focused != nullptr && stop->isAncestorOf(focused));
  });
  if (holder == order.end()) return QWidget::focusNextPrevChild(next);
  const std::size_t from = static_cast<std::size_t>(holder - order.begin());
  for (std::size_t step = 1; step < order.size(); ++step) {
    QWidget* candidate = order[(from + (next ? step : order.size() - step)) % order.size()];
    if (candidate->isVisible() && candidate->isEnabled()) {
      candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  return true;
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  // A list box reports a double click of the primary button only.
  if (watched == lstRuvoHeads->viewport() && event->type() == QEvent::MouseButtonDblClick &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && lstRuvoHeads->isEnabled()) {
    lstRuvoHeads_DblClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void Form1::DragWindow(QMouseEvent* press) {
  // The window system moves the window for a left press where it can; for
  // other buttons, and where no window manager runs, follow the pointer here.
  if (press->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove())
    return;
  m_dragOffset = press->globalPosition().toPoint() - pos();
}

void Form1::FollowDrag(QMouseEvent* move) {
  if (m_dragOffset && move->buttons() != Qt::NoButton)
    QWidget::move(move->globalPosition().toPoint() - *m_dragOffset);
}

void Form1::EndDrag() { m_dragOffset.reset(); }

}  // namespace shell

// SPDX-License-Identifier: MIT
#include "common/layout.h"

#include <map>
#include <string_view>
#include <vector>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>

#include "common/accessibility.h"

namespace common {
namespace {

// Turns a layout table into child widgets of a window. BuildControls goes over the rows twice: the
// first pass has Make create and dress each control, the second links controls to the labels that
// name them, which works in either order because all exist by then. Make starts with Create, then
// applies the settings for the widget's actual type, then those common to all. Qt parents own the
// finished widgets, so the lookup map lives only as long as the build.
QString Text(const char* text) { return QString::fromUtf8(text); }

QWidget* Create(const Control& row, QWidget* parent) {
  switch (row.kind) {
    case Kind::Label:
      return new QLabel(parent);
    case Kind::ChromeLabel:
      return new ChromeLabel(Text(row.name), parent);
    case Kind::TextBox:
      return new QLineEdit(parent);
    case Kind::List:
      return new QListWidget(parent);
    case Kind::Frame:
      return new QFrame(parent);
    case Kind::Custom:
      break;
  }
  // A Custom row must carry a make function, as it is called unchecked.
  return row.make(parent);
}

void SetUpLabel(QLabel& label, const Control& row) {
  // A label may come to show a feed's or a server's text: never as markup.
  label.setTextFormat(Qt::PlainText);
  if (row.text) label.setText(Text(row.text));
  if (row.picture) label.setPixmap(QPixmap(Text(row.picture)));
  if (row.look & Look::WordWrap) label.setWordWrap(true);
  if (row.look & Look::TopLeft) label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  if (row.look & Look::CentredTop) label.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  if (row.look & Look::Stretched) label.setScaledContents(true);
  if (row.look & Look::Boxed) {
    label.setFrameShape(QFrame::Box);
    label.setLineWidth(1);
  }
  auto* chrome = qobject_cast<ChromeLabel*>(&label);
  if (chrome && (row.access != ChromeLabel::Access::Text || row.accessName))
    chrome->ExposeAs(row.access, Text(row.accessName));
}

void SetUpList(QListWidget& list, const Control& row) {
  list.setSortingEnabled(false);
  list.setSelectionMode(QAbstractItemView::SingleSelection);
  if (row.look & Look::UniformRows) list.setUniformItemSizes(true);
  // The horizontal scroll bar is off as well, so without ElideRight a row that is too wide is
  // simply cut at the edge.
  FitRowsToWidth(&list, (row.look & Look::ElideRight) ? Qt::ElideRight : Qt::ElideNone);
  MarkFocus(&list);
}

// What every kind of control takes from its row.
void SetUpControl(QWidget& control, const Control& row) {
  control.setGeometry(Twips(row.place));
  if (row.font.family)
    control.setFont(
        LayoutFont(Text(row.font.family), row.font.hint, row.font.bold, row.font.underline));
  // AsPlatform has to be caught before ToQColor: its top bit is set, so it would be read as a
  // system colour, and its low byte 0xFF would give the Window colour.
  if (row.textColour != AsPlatform) SetTextColour(&control, ToQColor(row.textColour));
  if (row.background != AsPlatform) SetBackground(&control, ToQColor(row.background));
  if (row.tooltip) control.setToolTip(Text(row.tooltip));
  if (row.look & Look::TakesFocus) control.setFocusPolicy(Qt::StrongFocus);
  // An explicit hide, so showing the window later does not bring the control up with it.
  if (row.look & Look::StartsHidden) control.setVisible(false);
}

QWidget* Make(const Control& row, QWidget* parent) {
  QWidget* control = Create(row, parent);
  control->setObjectName(Text(row.name));
  // Before anything can ask for the control's accessible interface.
  if ((row.look & Look::Decorative) || row.kind == Kind::Frame)
    HideFromAssistiveTechnology(control);
  if ((row.look & Look::StatusBar) && qobject_cast<QLabel*>(control))
    ExposeAsStatusBar(static_cast<QLabel*>(control));
  if (row.kind == Kind::Frame) static_cast<QFrame*>(control)->setFrameShape(QFrame::NoFrame);
  // These casts go by the widget's type and not by the row's kind, so a ChromeLabel, or a Custom
  // control derived from one of these classes, gets the same set-up.
  if (auto* label = qobject_cast<QLabel*>(control)) SetUpLabel(*label, row);
  if (auto* box = qobject_cast<QLineEdit*>(control); box && row.text) box->setText(Text(row.text));
  if (auto* list = qobject_cast<QListWidget*>(control)) SetUpList(*list, row);
  SetUpControl(*control, row);
  return control;
}

}  // namespace

QRect Twips(const Place& place) { return Twips(place.left, place.top, place.width, place.height); }

void BuildControls(QWidget& window, std::span<const Control> table, Stacking stacking) {
  std::map<std::string_view, QWidget*> made;
  std::vector<QWidget*> inOrder;
  for (const Control& row : table) {
    // A parent must stand earlier in the table; at() throws std::out_of_range for a name not made
    // yet.
    QWidget* parent = row.parent ? made.at(row.parent) : &window;
    QWidget* control = Make(row, parent);
    // The key borrows the row's name. A repeated name makes a second control, and later lookups
    // find that one.
    made[row.name] = control;
    inOrder.push_back(control);
  }
  for (const Control& row : table) {
    if (row.namedBy) NameByLabel(made.at(row.name), qobject_cast<QLabel*>(made.at(row.namedBy)));
  }
  if (stacking == Stacking::FrontToBack) {
    // Raising from last to first leaves the first row on top: for A, B, C the calls raise C, B,
    // then A.
    for (auto control = inOrder.rbegin(); control != inOrder.rend(); ++control) (*control)->raise();
  }
}

}  // namespace common

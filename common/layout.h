// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include "common/chromelabel.h"
#include "common/widgets.h"

namespace common {

// A place as the layout tables give it: left, top, width and height in twips.
struct Place {
  int left;
  int top;
  int width;
  int height;
};
QRect Twips(const Place& place);

// A font of the layout tables (8.25 points, see LayoutFont); no family leaves
// the control's own font.
struct Face {
  const char* family = nullptr;
  QFont::StyleHint hint = QFont::AnyStyle;
  bool bold = false;
  bool underline = false;
};

// The face most controls of both windows are set in.
inline constexpr Face LucidaConsole{"Lucida Console", QFont::Monospace};

// A colour that a row leaves as the platform draws it.
inline constexpr std::uint32_t AsPlatform = 0xFFFFFFFFu;

// What a row creates.
enum class Kind {
  Label,        // QLabel
  ChromeLabel,  // common::ChromeLabel: reports the pointer, may stand as a link or a button
  TextBox,      // QLineEdit
  List,         // QListWidget
  Frame,        // QFrame without a border, left out of what assistive technology sees
  Custom,       // made by the row's make function
};

// What a row asks of its control beyond place, font, colours and texts.
namespace Look {
inline constexpr unsigned Decorative = 1u << 0;  // left out of what assistive technology sees
inline constexpr unsigned WordWrap = 1u << 1;    // captions wrap at the label's width
inline constexpr unsigned TopLeft = 1u << 2;
inline constexpr unsigned CentredTop = 1u << 3;
inline constexpr unsigned Boxed = 1u << 4;       // a single-line border
inline constexpr unsigned Stretched = 1u << 5;   // the picture stretched to the control's size
inline constexpr unsigned TakesFocus = 1u << 6;  // by a click and by Tab
inline constexpr unsigned StartsHidden = 1u << 7;
inline constexpr unsigned UniformRows = 1u << 8;  // every row as high as the first
inline constexpr unsigned ElideRight = 1u << 9;   // a list row too wide ends in an ellipsis
inline constexpr unsigned StatusBar = 1u << 10;   // a label that is the window's status bar
}  // namespace Look

// One row of a window's layout table: a control named as in the layout, its
// place in twips relative to its parent, and how it looks.
struct Control {
  const char* name;
  Kind kind;
  Place place;
  // A frame named earlier in the table; the window when empty.
  const char* parent = nullptr;
  const char* text = nullptr;
  // A resource path.
  const char* picture = nullptr;
  Face font = {};
  std::uint32_t textColour = AsPlatform;
  std::uint32_t background = AsPlatform;
  const char* tooltip = nullptr;
  // Of a chrome label: how assistive technology sees it, and its name there
  // (by default its caption).
  ChromeLabel::Access access = ChromeLabel::Access::Text;
  const char* accessName = nullptr;
  // The label whose text names the control for assistive technology.
  const char* namedBy = nullptr;
  unsigned look = 0;
  QWidget* (*make)(QWidget* parent) = nullptr;
};

// Whether every place of the table is a whole number of pixels, as Twips
// takes them: a table asserts it at compile time.
constexpr bool InWholePixels(std::span<const Control> table) {
  for (const Control& row : table) {
    for (const int twips : {row.place.left, row.place.top, row.place.width, row.place.height})
      if (twips % TwipsPerPixel != 0) return false;
  }
  return true;
}

// The order a table lists its controls in: back to front, each created over
// the ones before it; or front to back, as the windows' layout tables list
// them, each raised over the ones after it once all are created.
enum class Stacking { BackToFront, FrontToBack };

// Creates the table's controls on the window, in the table's order (which
// is also the order of the window's focus chain).
void BuildControls(QWidget& window, std::span<const Control> table, Stacking stacking);

// The window's control of that name and type; throws std::logic_error when
// it has none.
template <typename T>
T* FindControl(const QWidget& window, const char* name) {
  T* control = window.findChild<T*>(QString::fromUtf8(name));
  if (!control) throw std::logic_error(std::string("the window has no control ") + name);
  return control;
}

// A window's member that points to one of its controls.
template <typename W, typename T>
using ControlMember = T* W::*;

// Sets each of the window's members to its control of the name that follows
// it: BindControls(window, &Window::txtRuvo, "txtRuvo", ...).
template <typename W, typename T, typename... More>
void BindControls(W& window, ControlMember<W, T> member, const char* name, More... more) {
  window.*member = FindControl<T>(window, name);
  if constexpr (sizeof...(more) > 0) BindControls(window, more...);
}

}  // namespace common

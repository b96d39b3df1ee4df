// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include <QColor>
#include <QFont>
#include <QRect>

class QListView;
class QWidget;

namespace common {

// Layout tables give places in twips; 15 twips are one pixel at 96 dpi. Every
// place is a whole number of pixels (the tables check it with InWholePixels).
inline constexpr int TwipsPerPixel = 15;
QRect Twips(int left, int top, int width, int height);

// Colours as the layout tables write them: &H00BBGGRR, or &H8000000n for
// system colour n (mapped to the palette).
namespace Colour {
inline constexpr std::uint32_t Black = 0x00000000;
inline constexpr std::uint32_t White = 0x00FFFFFF;
inline constexpr std::uint32_t MidBlue = 0x00DE8B70;
inline constexpr std::uint32_t DarkGrey = 0x00404040;
inline constexpr std::uint32_t Red = 0x000000FF;
inline constexpr std::uint32_t LightGrey = 0x00E0E0E0;
inline constexpr std::uint32_t Highlight = 0x8000000D;
inline constexpr std::uint32_t WindowText = 0x80000008;
inline constexpr std::uint32_t WindowBackground = 0x80000005;
}  // namespace Colour
QColor ToQColor(std::uint32_t colour);

// An 8.25 point font of the named family; where this machine lacks the face,
// the style hint picks one of the same kind.
QFont LayoutFont(const QString& family, QFont::StyleHint hint, bool bold = false,
                 bool underline = false);

// The text colour of an enabled widget; a disabled one keeps the platform's
// disabled text colour, whatever colour it had before.
void SetTextColour(QWidget* widget, QColor colour);
// Paints the widget's own background in the colour (an opaque label).
void SetBackground(QWidget* widget, QColor colour);

// One rule for long entries, whatever their order: every row is as wide as the
// list's viewport, there is no horizontal scroll bar and nothing to scroll
// sideways to, and a text wider than its row is cut at the right edge, with
// an ellipsis or (Qt::ElideNone) without. With uniform item sizes the rows
// still take their height from the first entry alone.
void FitRowsToWidth(QListView* list, Qt::TextElideMode elide);

// Shows a mark round the control while it holds the keyboard focus: a black
// and a white line along its edges, so that one of them stands out against
// whatever is around and beneath it. Draws over the control's children too,
// inset by that many pixels (where other widgets cover the control's edges).
void MarkFocus(QWidget* control, int inset = 0);

}  // namespace common

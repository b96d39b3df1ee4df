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

// Rows as wide as the viewport and no sideways scrolling, whatever the first
// entry's width; a wider text is cut at the right edge.
void FitRowsToWidth(QListView* list, Qt::TextElideMode elide);

// A black line between two white ones round the control while it has the
// focus, which stands out on any background; inset where others cover its edges.
void MarkFocus(QWidget* control, int inset = 0);

}  // namespace common

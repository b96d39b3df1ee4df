// SPDX-License-Identifier: MIT
#pragma once

#include <initializer_list>

#include "common/chromelabel.h"
#include "common/layout.h"
#include "common/widgets.h"

class QWidget;

namespace common {

// The chrome both borderless windows draw from labels: a black caption strip
// across the top, black edge strips and a close label "X". Each piece is a row
// of the window's layout table, made from the piece's name and place.

// Whether the caption strip reports the pointer (for a window it moves) or is
// a plain label.
enum class Caption { Still, Moves };

constexpr Control EdgeStrip(const char* name, Place place) {
  return {.name = name,
          .kind = Kind::Label,
          .place = place,
          .background = Colour::Black,
          .look = Look::Decorative};
}

constexpr Control CaptionStrip(const char* name, Place place, Caption caption) {
  Control strip = EdgeStrip(name, place);
  if (caption == Caption::Moves) strip.kind = Kind::ChromeLabel;
  strip.textColour = Colour::White;
  return strip;
}

// A push button "Close" to assistive technology; a click on it closes the
// window, as its window wires it.
constexpr Control CloseLabel(const char* name, Place place) {
  return {.name = name,
          .kind = Kind::ChromeLabel,
          .place = place,
          .text = "X",
          .font = {"John Handy LET", QFont::Cursive, true},
          .textColour = Colour::MidBlue,
          .background = Colour::White,
          .access = ChromeLabel::Access::Button,
          .accessName = "Close"};
}

// The hover colours of links: each link turns red as the pointer moves over
// it, and all return to the highlight colour, in the order given, when the
// pointer next moves over the window's bare surface (moves over other
// controls, also those that pass their moves on to the window, do not count).
void LinksFollowPointer(QWidget& window, std::initializer_list<ChromeLabel*> links);

// The close label turns light grey as the pointer moves over it, and white
// again when the pointer next moves over the caption strip.
void CloseLabelFollowsPointer(ChromeLabel& closeLabel, ChromeLabel& captionStrip);

}  // namespace common

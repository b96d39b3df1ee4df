// SPDX-License-Identifier: MIT
#pragma once

#include <utility>

#include <QAccessible>
#include <QString>

class QLineEdit;

namespace common {

// The text interface's reading side over a plain text: the text at, before
// and after an offset by character, word, sentence, line or all, and one
// run of attributes over the whole text (a screen reader that ends a line at
// its last run then reads every character). The text and its lines come
// from the derived class.
class PlainTextReading : public QAccessibleTextInterface {
 public:
  QString text(int start, int end) const override;
  int characterCount() const override { return int(Text().size()); }
  QString attributes(int offset, int* start, int* end) const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                       int* end) const override;
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                           int* end) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                          int* end) const override;

 protected:
  virtual QString Text() const = 0;
  // The line [start, end) at the offset, its line end included.
  virtual std::pair<int, int> LineAt(int offset) const;

 private:
  std::pair<int, int> Segment(int offset, QAccessible::TextBoundaryType boundary) const;
};

// Gives every one-line text box an interface that reads its whole text:
// Qt's own reports empty attribute runs, and a screen reader then cuts the
// last character. Call it before the first text box is shown.
void ReadTextBoxesWhole();

// The text box's own selection, made as it takes the focus by a key and
// dropped as it loses it, goes unannounced: the focus names the box with its
// text and selection once, and leaving it says nothing more.
void QuietSelectionOnFocus(QLineEdit* box);

}  // namespace common

// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "pages/readingtext.h"

namespace shell {

// The page in the browser pane as a screen reader reads it: a document with
// its whole text, a caret moved by line, word and character, and parts
// (headings, cells, pictures, links) that its structural keys land on.
// It lies over the pane, paints nothing and lets the pointer through, so
// the page looks as the engine draws it.
class PageReader : public QWidget {
  Q_OBJECT
 public:
  explicit PageReader(QWidget* pane);
  ~PageReader() override;

  // The page now in the pane, and the name it is announced by.
  void Show(const pages::ReadingDocument& document, const QString& name);

  // A stop in the document: a heading, a cell, a picture or a link.
  struct Part {
    QAccessible::Role role;
    int start;
    int length;
    QString name;
    QUrl link;
    int level = 0;
    int table = -1;
    int row = -1;
    int column = -1;
  };
  const QString& Name() const { return m_name; }
  const QString& Text() const { return m_text; }
  const std::vector<Part>& Parts() const { return m_parts; }
  int Caret() const { return m_caret; }
  void SetCaret(int offset);
  // The part that has the screen reader's focus, or -1 for the document.
  int FocusedPart() const { return m_focused; }
  // The line [start, end) at the offset, its line end included.
  std::pair<int, int> LineAt(int offset) const;
  // The part's accessible interface, made on first use.
  QAccessibleInterface* PartInterface(int index) const;
  int IndexOfPart(const QAccessibleInterface* part) const;
  // Opens the part's link in the system's browser.
  void Activate(int index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void MoveCaret(int offset);
  // Focuses the next part (or the previous) from the focused part or the
  // caret at which stop holds; false when there is none.
  bool FocusNext(const std::function<bool(int)>& stop, bool forward);
  bool FocusNext(QAccessible::Role role, bool forward);
  // Whether the part is a data table's first cell.
  bool IsTableStart(int index) const;
  void FocusPart(int index);
  void FocusDocument();
  void DropPartInterfaces();

  QString m_name;
  QString m_text;
  // Where each line starts; a line ends at the next one's start.
  std::vector<int> m_lineStarts;
  std::vector<Part> m_parts;
  mutable std::vector<QAccessible::Id> m_partIds;
  int m_caret = 0;
  int m_focused = -1;
};

}  // namespace shell

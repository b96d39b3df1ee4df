// SPDX-License-Identifier: MIT
#include "shell/pagereader.h"

#include <algorithm>
#include <functional>

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>

#include "common/accessibility.h"
#include "common/accessibletext.h"
#include "shell/browserpane.h"
#include "shell/module1.h"

namespace shell {
namespace {

// Gives assistive technology the page in the pane as one text with a caret and a list of parts,
// and handles the keys that move through them. Show flattens a ReadingDocument into m_text,
// m_lineStarts and m_parts; the accessible objects keep no copy and read all of it back from the
// PageReader. Two fields steer everything else: m_caret, an offset into m_text in UTF-16 units,
// and m_focused, a part's index or -1 for the document itself. Keys change these two first and
// then send the event, so a screen reader that asks back at once finds the new state.
QString Qs(const std::string& text) { return QString::fromStdString(text); }

// The document: its whole text through the text interface, its parts as
// children. Focused only while none of its parts is.
class DocumentAccessible final : public QAccessibleWidget, public common::PlainTextReading {
 public:
  explicit DocumentAccessible(PageReader* reader)
      : QAccessibleWidget(reader, QAccessible::WebDocument) {}

  PageReader* Reader() const { return static_cast<PageReader*>(widget()); }

  // The cast to the text interface has to be spelled out: with several base classes its subobject
  // may sit at another address than this, and the caller gets only a bare void pointer.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return Reader()->Name();
    if (kind == QAccessible::Description) return QString();
    return QAccessibleWidget::text(kind);
  }

  // The widget's own focus flag is narrowed here, so that the document and one of its parts do not
  // both claim the focus.
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.focused = Reader()->hasFocus() && Reader()->FocusedPart() < 0;
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
  }

  int childCount() const override { return int(Reader()->Parts().size()); }
  QAccessibleInterface* child(int index) const override { return Reader()->PartInterface(index); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return Reader()->IndexOfPart(child);
  }
  // Answers with the document itself while it holds the focus, with the part once one is focused,
  // and with null while the widget lacks the keyboard focus, whatever m_focused says.
  QAccessibleInterface* focusChild() const override {
    const int part = Reader()->FocusedPart();
    if (!Reader()->hasFocus()) return nullptr;
    return part < 0 ? const_cast<DocumentAccessible*>(this) : Reader()->PartInterface(part);
  }

  // The text interface: the page's text, read-only, without a selection.
  QString text(int start, int end) const override { return PlainTextReading::text(start, end); }
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return Reader()->Caret(); }
  // A caret set from outside goes through SetCaret, which clamps it but sends no event and leaves
  // the focused part as it is; MoveCaret is the path for keys.
  void setCursorPosition(int position) override { Reader()->SetCaret(position); }
  // The reader lays out no text of its own, so it has no place to give for a character and no
  // character to give for a point.
  QRect characterRect(int) const override { return QRect(); }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}

 protected:
  QString Text() const override { return Reader()->Text(); }
  std::pair<int, int> LineAt(int offset) const override { return Reader()->LineAt(offset); }
};

// A part of the document: a heading, cell, picture or link, with its own
// text. A link can be pressed.
class PartAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  PartAccessible(const PageReader* reader, int index) : m_reader(reader), m_index(index) {}

  // The reader may be gone, which empties the QPointer, or the index may lie past the present
  // parts. Methods that read the part ask this first.
  bool isValid() const override { return m_reader && m_index < int(m_reader->Parts().size()); }
  // A part has no QObject behind it, so its lifetime hangs on the id in m_partIds, and
  // DropPartInterfaces has to delete it.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    return m_reader && m_reader->window() ? m_reader->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(const_cast<PageReader*>(m_reader.data()));
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text kind) const override {
    return isValid() && kind == QAccessible::Name ? Part().name : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  // A part's own place on the screen is not known, so each part reports the reader's whole area.
  QRect rect() const override {
    if (!m_reader) return QRect();
    return QRect(m_reader->mapToGlobal(QPoint(0, 0)), m_reader->size());
  }
  QAccessible::Role role() const override { return isValid() ? Part().role : QAccessible::NoRole; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) return state;
    state.focusable = true;
    state.readOnly = true;
    state.focused = m_reader->hasFocus() && m_reader->FocusedPart() == m_index;
    state.linked = Part().role == QAccessible::Link;
    return state;
  }
  // Offers the press action only for a part with a link; a heading or cell still gives its text
  // but cannot be pressed. The casts pick the right subobject, and the text comes from the member
  // m_text rather than from this.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface && isValid() && !Part().link.isEmpty())
      return static_cast<QAccessibleActionInterface*>(this);
    if (type == QAccessible::TextInterface && isValid())
      return static_cast<QAccessibleTextInterface*>(&m_text);
    return nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  // Takes the same way as the Return key, through Activate, but for this part's index, whether or
  // not it is focused.
  void doAction(const QString& action) override {
    if (action == pressAction() && isValid() && common::TakesPress(m_reader))
      const_cast<PageReader*>(m_reader.data())->Activate(m_index);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // Does no check of its own: the caller must have seen isValid() hold, or the index may run past
  // the vector.
  const PageReader::Part& Part() const { return m_reader->Parts()[std::size_t(m_index)]; }

  // The part's own text, read-only, its caret at its start.
  class PartText final : public common::PlainTextReading {
   public:
    explicit PartText(const PartAccessible& part) : m_part(part) {}
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}

   protected:
    // Cuts the part out of the page's text at each call, so offsets here count from the part's
    // start: for a link that starts at 4 in the page, offset 0 is the page's offset 4. A link's
    // text keeps the outer spaces that its name has trimmed off.
    QString Text() const override {
      return m_part.isValid()
                 ? m_part.m_reader->Text().mid(m_part.Part().start, m_part.Part().length)
                 : QString();
    }

   private:
    const PartAccessible& m_part;
  };

  QPointer<const PageReader> m_reader;
  const int m_index;
  // Stores only a reference back to this object, so it may be set up before the constructor has
  // finished, and it lives exactly as long as its owner.
  PartText m_text{*this};
};

// The pane holds the reader in its place: assistive technology reads the
// page there, once, rather than through the engine's own tree.
class PaneAccessible final : public QAccessibleWidget {
 public:
  explicit PaneAccessible(QWidget* pane) : QAccessibleWidget(pane, QAccessible::Client) {}

  int childCount() const override { return Reader() ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 && Reader() ? QAccessible::queryAccessibleInterface(Reader()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return Reader() && child && child->object() == Reader() ? 0 : -1;
  }
  // Passes the question on to the document, so the answer is the focused part or the document, not
  // merely the reader as the pane's child.
  QAccessibleInterface* focusChild() const override {
    return Reader() && Reader()->hasFocus()
               ? QAccessible::queryAccessibleInterface(Reader())->focusChild()
               : nullptr;
  }

 private:
  // Looked up at each call rather than stored, so the pane simply has no children while no reader
  // exists. Only direct children count.
  PageReader* Reader() const {
    return widget()->findChild<PageReader*>(QString(), Qt::FindDirectChildrenOnly);
  }
};

// The cast relies on this factory being registered under PageReader's class name alone.
QAccessibleInterface* MakeDocument(QWidget* widget) {
  return new DocumentAccessible(static_cast<PageReader*>(widget));
}
QAccessibleInterface* MakePane(QWidget* widget) { return new PaneAccessible(widget); }

// Show makes parts only of lines that are not plain text, so Paragraph is a fallback that no part
// carries from there.
QAccessible::Role RoleOf(pages::LineKind kind) {
  switch (kind) {
    case pages::LineKind::Heading:
      return QAccessible::Heading;
    case pages::LineKind::Cell:
      return QAccessible::Cell;
    case pages::LineKind::Picture:
      return QAccessible::Graphic;
    case pages::LineKind::Text:
      break;
  }
  return QAccessible::Paragraph;
}

}  // namespace

PageReader::PageReader(QWidget* pane) : QWidget(pane) {
  // Both factories are registered before the pane's interface is asked for below, so that a first
  // interface made by that very query can already be a PaneAccessible.
  common::InstallAccessibleClass("shell::PageReader", MakeDocument);
  common::InstallAccessibleClass("shell::BrowserPane", MakePane);
  // Qt keeps the first interface made for a widget, and Qt 6.8 makes the
  // engine's own for the pane as the pane is set up: that one makes way.
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(pane);
  // Deleting the cached interface lets the next query build a new one through MakePane; one that
  // is already a PaneAccessible stays.
  if (made && !dynamic_cast<PaneAccessible*>(made))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  setObjectName(QStringLiteral("pageReader"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  // Focus comes by Tab and not by click, in keeping with the pointer passing through to what lies
  // beneath.
  setFocusPolicy(Qt::TabFocus);
  lower();
}

// Qt drops a widget's interface along with the widget, but the parts have no object to follow, so
// they are deleted by id here.
PageReader::~PageReader() { DropPartInterfaces(); }

void PageReader::DropPartInterfaces() {
  for (const QAccessible::Id id : m_partIds)
    if (id) QAccessible::deleteAccessibleInterface(id);
  m_partIds.clear();
}

// Rebuilds text, line starts and parts from nothing and puts caret and focus back to the start. As
// an example, a first line that is a heading "See docs" with "docs" as a link gives a heading at 0
// of length 8 and a link at 4 of length 4.
void PageReader::Show(const pages::ReadingDocument& document, const QString& name) {
  // Goes first, as the interfaces hold indexes into the old parts and would otherwise speak for
  // whatever part of the new page lands on the same index.
  DropPartInterfaces();
  m_name = name;
  m_text.clear();
  m_lineStarts.clear();
  m_parts.clear();
  m_caret = 0;
  m_focused = -1;
  for (const pages::ReadingLine& line : document.lines) {
    if (!m_text.isEmpty()) m_text += QLatin1Char('\n');
    const int start = int(m_text.size());
    m_lineStarts.push_back(start);
    if (line.kind != pages::LineKind::Text) m_parts.push_back({RoleOf(line.kind), start, 0});
    // Kept as an index because adding the links below may move the vector's storage. For a plain
    // text line it names no part of that line and is not used.
    const std::size_t linePart = m_parts.size() - 1;
    for (const pages::ReadingRun& run : line.runs) {
      const QString text = Qs(run.text);
      if (run.link >= 0) {
        const QString address = Qs(document.links[std::size_t(run.link)]);
        m_parts.push_back({QAccessible::Link, int(m_text.size()), int(text.size()), text.trimmed(),
                           QUrl(address)});
      }
      m_text += text;
    }
    // Length and name wait until here, since the line's text is complete only after all its runs.
    if (line.kind != pages::LineKind::Text) {
      Part& part = m_parts[linePart];
      part.length = int(m_text.size()) - start;
      part.name = m_text.mid(start, part.length);
      part.level = line.level;
      part.table = line.table;
      part.row = line.row;
      part.column = line.column;
    }
  }
  // A line's links follow the line's own part.
  std::stable_sort(m_parts.begin(), m_parts.end(),
                   [](const Part& a, const Part& b) { return a.start < b.start; });
  // Sent last, when text and parts agree, as a listener may read them back during the call.
  if (QAccessible::isActive()) {
    QAccessibleEvent reordered(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reordered);
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
  }
}

// Finds the first line start beyond the offset; the line before it holds the offset. With "ab\ncd"
// the starts are 0 and 3: offset 2, the line end, gives {0, 3}, and offset 3 gives {3, 5}. An
// offset at the text's end falls in the last line.
std::pair<int, int> PageReader::LineAt(int offset) const {
  const int size = int(m_text.size());
  if (m_lineStarts.empty()) return {0, size};
  const auto next = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), offset);
  const int start = next == m_lineStarts.begin() ? 0 : *(next - 1);
  const int end = next == m_lineStarts.end() ? size : *next;
  return {start, end};
}

QAccessibleInterface* PageReader::PartInterface(int index) const {
  if (index < 0 || index >= int(m_parts.size())) return nullptr;
  // Ids are filled in on demand, with 0 for a part not asked for yet. Qt owns the registered
  // interface and gives the same pointer for the id each time, which is what IndexOfPart compares.
  if (m_partIds.size() < m_parts.size()) m_partIds.resize(m_parts.size(), 0);
  QAccessible::Id& id = m_partIds[std::size_t(index)];
  if (!id) id = QAccessible::registerAccessibleInterface(new PartAccessible(this, index));
  return QAccessible::accessibleInterface(id);
}

// A part whose interface has not been made cannot be the one asked for, so searching the ids made
// so far is enough.
int PageReader::IndexOfPart(const QAccessibleInterface* part) const {
  for (std::size_t i = 0; i < m_partIds.size(); ++i)
    if (m_partIds[i] && QAccessible::accessibleInterface(m_partIds[i]) == part) return int(i);
  return -1;
}

void PageReader::Activate(int index) {
  if (index < 0 || index >= int(m_parts.size())) return;
  const QUrl& link = m_parts[std::size_t(index)].link;
  // Parts without a link carry an empty address and go through the same test. The result of
  // OpenUrl is not passed on.
  if (BrowserPane::IsExternalLink(link))
    Module1::OpenUrl(link.toEncoded().toStdString(), std::nullopt, Module1::SW_SHOWNORMAL);
}

void PageReader::SetCaret(int offset) { m_caret = std::clamp(offset, 0, int(m_text.size())); }

// Leaves the focused part first, so the caret event comes from a document that has the focus
// again.
void PageReader::MoveCaret(int offset) {
  FocusDocument();
  SetCaret(offset);
  if (!QAccessible::isActive()) return;
  QAccessibleTextCursorEvent moved(this, m_caret);
  QAccessible::updateAccessibility(&moved);
}

// Back from a part to the document: a screen reader names the document with
// the line at the caret.
void PageReader::FocusDocument() {
  if (m_focused < 0) return;
  m_focused = -1;
  if (!QAccessible::isActive()) return;
  QAccessibleEvent focus(this, QAccessible::Focus);
  QAccessible::updateAccessibility(&focus);
}

// The index must be valid. The caret moves to the part's start, so reading by line or character
// goes on from there. The event names the part as a child index, which Qt resolves through the
// document's child().
void PageReader::FocusPart(int index) {
  m_focused = index;
  m_caret = m_parts[std::size_t(index)].start;
  if (!QAccessible::isActive()) return;
  QAccessibleEvent focus(this, QAccessible::Focus);
  focus.setChild(index);
  QAccessible::updateAccessibility(&focus);
}

bool PageReader::FocusNext(const std::function<bool(int)>& stop, bool forward) {
  const int count = int(m_parts.size());
  const auto after = [&](int i) {
    // From a focused part the order goes by index, not by start: a heading and a link that opens
    // it share one start, and comparing starts could not tell them apart.
    if (m_focused >= 0) return forward ? i > m_focused : i < m_focused;
    // From the caret, a part that starts right at it counts as ahead, not as behind.
    return forward ? m_parts[std::size_t(i)].start >= m_caret
                   : m_parts[std::size_t(i)].start < m_caret;
  };
  // Walks from the near end in the direction asked, after() skipping what lies on the wrong side,
  // so the first match is the closest. It does not wrap round: at the last match nothing changes.
  for (int step = 0; step < count; ++step) {
    const int i = forward ? step : count - 1 - step;
    if (after(i) && stop(i)) {
      FocusPart(i);
      return true;
    }
  }
  return false;
}

bool PageReader::FocusNext(QAccessible::Role role, bool forward) {
  return FocusNext([this, role](int i) { return m_parts[std::size_t(i)].role == role; }, forward);
}

// Only the nearest earlier cell decides, with links and other parts between them skipped. Cells of
// tables 0, 0 and 1 give true, false and true.
bool PageReader::IsTableStart(int index) const {
  const Part& part = m_parts[std::size_t(index)];
  if (part.role != QAccessible::Cell) return false;
  for (int i = index - 1; i >= 0; --i) {
    const Part& before = m_parts[std::size_t(i)];
    if (before.role == QAccessible::Cell) return before.table != part.table;
  }
  return true;
}

void PageReader::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  m_focused = -1;
  // The page is named as the focus arrives; then the link the caret is in,
  // or the page's first, takes the screen reader's focus.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The call runs later from the event queue: by then the focus may have left, or a key may
        // already have chosen a part, which must stand.
        if (!hasFocus() || m_focused >= 0) return;
        for (int i = 0; i < int(m_parts.size()); ++i)
          if (m_parts[std::size_t(i)].role == QAccessible::Link &&
              m_parts[std::size_t(i)].start + m_parts[std::size_t(i)].length >= m_caret) {
            // Takes the first link that ends at or after the caret. With links at 4 to 8 and 20 to
            // 25, a caret at 10 picks the second. When all end before the caret, the document
            // keeps the focus.
            FocusPart(i);
            return;
          }
      },
      Qt::QueuedConnection);
}

// Tab and Shift+Tab step through the links; past the last or before the first, Qt moves the focus
// on to another widget, so the page does not trap it.
bool PageReader::focusNextPrevChild(bool next) {
  if (hasFocus() && FocusNext(QAccessible::Link, next)) return true;
  return QWidget::focusNextPrevChild(next);
}

void PageReader::keyPressEvent(QKeyEvent* event) {
  // Keys on the number pad carry an extra modifier that would otherwise keep them from counting as
  // plain.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const bool control = modifiers == Qt::ControlModifier;
  const bool plain = modifiers == Qt::NoModifier;
  const bool shift = modifiers == Qt::ShiftModifier;
  const auto [lineStart, lineEnd] = LineAt(m_caret);
  switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_PageDown:
      // A line's end is the next line's start, so the caret lands at the beginning of the next
      // line; its column is not kept.
      if (plain && lineEnd < int(m_text.size())) MoveCaret(lineEnd);
      return;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
      // One before the line's start is the previous line's end character, so LineAt gives that
      // line. In "ab\ncd" a caret at 4 asks for offset 2 and goes to 0.
      if (plain && lineStart > 0) MoveCaret(LineAt(lineStart - 1).first);
      return;
    case Qt::Key_Left:
      if (plain && m_caret > 0) MoveCaret(m_caret - 1);
      return;
    case Qt::Key_Right:
      if (plain && m_caret < int(m_text.size())) MoveCaret(m_caret + 1);
      return;
    case Qt::Key_Home:
      MoveCaret(control ? 0 : lineStart);
      return;
    case Qt::Key_End:
      // Stops before the line end character, as one further would already be the next line. In
      // "ab\ncd" a caret at 1 goes to 2, while on the last line, which has no such character, a
      // caret at 4 goes to 5.
      MoveCaret(
          control ? int(m_text.size())
                  : (lineEnd > lineStart && lineEnd < int(m_text.size()) ? lineEnd - 1 : lineEnd));
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // Repeats of a held key are left out, or one long press would open the link again and again.
      if (plain && m_focused >= 0 && !event->isAutoRepeat()) Activate(m_focused);
      return;
    case Qt::Key_H:
      // With Shift, plain is false and the search runs backward; the other letter keys work the
      // same way.
      if (plain || shift) FocusNext(QAccessible::Heading, plain);
      return;
    case Qt::Key_K:
      if (plain || shift) FocusNext(QAccessible::Link, plain);
      return;
    case Qt::Key_T:
      if (plain || shift) FocusNext([this](int i) { return IsTableStart(i); }, plain);
      return;
    case Qt::Key_G:
      if (plain || shift) FocusNext(QAccessible::Graphic, plain);
      return;
    default:
      // Only keys not listed above reach the base class, which lets them go on to the parent. The
      // listed ones are used up here even when they move nothing.
      QWidget::keyPressEvent(event);
  }
}

}  // namespace shell

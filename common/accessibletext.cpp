// SPDX-License-Identifier: MIT
#include "common/accessibletext.h"

#include <algorithm>

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTextBoundaryFinder>

#include "common/accessibility.h"

namespace common {

QString PlainTextReading::text(int start, int end) const {
  const QString all = Text();
  start = std::clamp(start, 0, int(all.size()));
  end = end < 0 ? int(all.size()) : std::clamp(end, start, int(all.size()));
  return all.mid(start, end - start);
}

QString PlainTextReading::attributes(int, int* start, int* end) const {
  *start = 0;
  *end = characterCount();
  return QString();
}

std::pair<int, int> PlainTextReading::LineAt(int) const { return {0, characterCount()}; }

std::pair<int, int> PlainTextReading::Segment(int offset,
                                              QAccessible::TextBoundaryType boundary) const {
  const QString all = Text();
  const int size = int(all.size());
  offset = std::clamp(offset, 0, size);
  switch (boundary) {
    case QAccessible::NoBoundary:
      return {0, size};
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
      return LineAt(offset);
    case QAccessible::CharBoundary: {
      if (offset >= size) return {size, size};
      QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, all);
      finder.setPosition(offset);
      const int end = int(finder.toNextBoundary());
      return {offset, end < 0 ? size : end};
    }
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: {
      const auto kind = boundary == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                              : QTextBoundaryFinder::Sentence;
      QTextBoundaryFinder finder(kind, all);
      finder.setPosition(offset);
      const int start = finder.isAtBoundary() ? offset : int(finder.toPreviousBoundary());
      finder.setPosition(offset);
      const int end = int(finder.toNextBoundary());
      return {std::max(start, 0), end < 0 ? size : end};
    }
  }
  return {offset, offset};
}

QString PlainTextReading::textAtOffset(int offset, QAccessible::TextBoundaryType boundary,
                                       int* start, int* end) const {
  const auto [from, to] = Segment(offset, boundary);
  *start = from;
  *end = to;
  return text(from, to);
}

QString PlainTextReading::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary,
                                           int* start, int* end) const {
  const int from = Segment(offset, boundary).first;
  if (from <= 0) {
    *start = *end = 0;
    return QString();
  }
  return textAtOffset(from - 1, boundary, start, end);
}

QString PlainTextReading::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary,
                                          int* start, int* end) const {
  const int to = Segment(offset, boundary).second;
  if (to >= characterCount() || to <= offset) {
    *start = *end = characterCount();
    return QString();
  }
  return textAtOffset(to, boundary, start, end);
}

namespace {

// A one-line text box: its text read whole, edited as Qt's own box is.
class TextBoxAccessible final : public QAccessibleWidget,
                                public PlainTextReading,
                                public QAccessibleEditableTextInterface {
 public:
  explicit TextBoxAccessible(QLineEdit* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

  QLineEdit* Box() const { return static_cast<QLineEdit*>(widget()); }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface && !Box()->isReadOnly())
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value)
      return Box()->echoMode() == QLineEdit::Normal ? Box()->text() : QString();
    if (kind == QAccessible::Description) return Box()->accessibleDescription();
    return QAccessibleWidget::text(kind);
  }
  void setText(QAccessible::Text kind, const QString& text) override {
    if (kind == QAccessible::Value)
      Box()->setText(text);
    else
      QAccessibleWidget::setText(kind, text);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !Box()->isReadOnly();
    state.readOnly = Box()->isReadOnly();
    state.selectableText = true;
    state.passwordEdit = Box()->echoMode() != QLineEdit::Normal;
    return state;
  }

  // The reading side: PlainTextReading's, over the text as shown.
  QString text(int start, int end) const override { return PlainTextReading::text(start, end); }
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || !Box()->hasSelectedText()) return;
    *start = Box()->selectionStart();
    *end = *start + int(Box()->selectedText().size());
  }
  int selectionCount() const override { return Box()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int) override { Box()->deselect(); }
  void setSelection(int, int start, int end) override { Box()->setSelection(start, end - start); }
  int cursorPosition() const override { return Box()->cursorPosition(); }
  void setCursorPosition(int position) override { Box()->setCursorPosition(position); }
  QRect characterRect(int) const override {
    const QRect cursor = Box()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return QRect(Box()->mapToGlobal(cursor.topLeft()), cursor.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    return Box()->cursorPositionAt(Box()->mapFromGlobal(point));
  }
  void scrollToSubstring(int start, int) override { Box()->setCursorPosition(start); }

  void deleteText(int start, int end) override {
    QString text = Box()->text();
    text.remove(start, end - start);
    Box()->setText(text);
  }
  void insertText(int offset, const QString& inserted) override {
    QString text = Box()->text();
    text.insert(offset, inserted);
    Box()->setText(text);
  }
  void replaceText(int start, int end, const QString& replacement) override {
    QString text = Box()->text();
    text.replace(start, end - start, replacement);
    Box()->setText(text);
  }

 protected:
  QString Text() const override {
    return Box()->echoMode() == QLineEdit::Normal ? Box()->text() : Box()->displayText();
  }
};

QAccessibleInterface* MakeTextBox(QWidget* widget) {
  return new TextBoxAccessible(static_cast<QLineEdit*>(widget));
}

// While a text box handles its focus change, its selection events are held
// back; every other event goes on to the platform's bridge as before.
class QuietFocusSelection final : public QObject {
 public:
  explicit QuietFocusSelection(QLineEdit* box) : QObject(box), m_box(box) {
    box->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != m_box || m_resending ||
        (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut))
      return false;
    auto* change = static_cast<QFocusEvent*>(event);
    QFocusEvent again(change->type(), change->reason());
    m_resending = true;
    Quieted() = m_box;
    QCoreApplication::sendEvent(m_box, &again);
    Quieted() = nullptr;
    m_resending = false;
    return true;
  }

  static QObject*& Quieted() {
    static QObject* quieted = nullptr;
    return quieted;
  }

  static void Update(QAccessibleEvent* event) {
    if (Quieted() && event->object() == Quieted() &&
        event->type() == QAccessible::TextSelectionChanged)
      return;
    // The bridge takes the event when no handler is installed.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&QuietFocusSelection::Update);
  }

 private:
  QLineEdit* m_box;
  bool m_resending = false;
};

}  // namespace

void QuietSelectionOnFocus(QLineEdit* box) {
  new QuietFocusSelection(box);
  QAccessible::installUpdateHandler(&QuietFocusSelection::Update);
}

void ReadTextBoxesWhole() { InstallAccessibleClass("QLineEdit", MakeTextBox); }

}  // namespace common

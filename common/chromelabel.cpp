// SPDX-License-Identifier: MIT
#include "common/chromelabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>

#include "common/accessibility.h"
#include "common/widgets.h"

namespace common {
namespace {

// A chrome label as its access says: its text, a link or a push button. Read
// on every call, since the interface may be made before the window sets it.
class ChromeLabelAccessible final : public QAccessibleWidget {
 public:
  explicit ChromeLabelAccessible(ChromeLabel* label)
      : QAccessibleWidget(label, QAccessible::StaticText) {}

  QAccessible::Role role() const override {
    switch (Label()->access()) {
      case ChromeLabel::Access::Link:
        return QAccessible::Link;
      case ChromeLabel::Access::Button:
        return QAccessible::Button;
      case ChromeLabel::Access::Text:
        break;
    }
    // Only Access::Text gets here; a label showing a pixmap is then reported as a graphic.
    return Label()->pixmap().isNull() ? QAccessible::StaticText : QAccessible::Graphic;
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (IsHiddenFromAssistiveTechnology(Label())) state.invisible = true;
    if (Label()->access() == ChromeLabel::Access::Link) state.linked = true;
    return state;
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && Label()->accessibleName().isEmpty()) return Label()->text();
    // The tooltip is for the pointer; a description only where one was given.
    if (kind == QAccessible::Description) return Label()->accessibleDescription();
    return QAccessibleWidget::text(kind);
  }

  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (Pressable()) names.prepend(pressAction());
    return names;
  }

  void doAction(const QString& action) override {
    // Other actions, and a press on a plain text label, are left to Qt's widget interface.
    if (action != pressAction() || !Pressable()) {
      QAccessibleWidget::doAction(action);
      return;
    }
    if (!TakesPress(Label())) return;
    // Runs after the call returns, as a click arrives from the event loop: a
    // handler that opens a modal window must not hold the caller's reply.
    QPointer<ChromeLabel> label = Label();
    QMetaObject::invokeMethod(
        label,
        [label] {
          // Checked a second time because the label may have been destroyed or disabled, or a
          // modal window opened, between the request and this queued call.
          if (label && TakesPress(label)) emit label->clicked();
        },
        Qt::QueuedConnection);
  }

 private:
  ChromeLabel* Label() const { return static_cast<ChromeLabel*>(widget()); }
  bool Pressable() const { return Label()->access() != ChromeLabel::Access::Text; }
};

// The cast relies on the registration in the constructor, which ties this maker to ChromeLabel's
// class name.
QAccessibleInterface* MakeAccessible(QWidget* widget) {
  return new ChromeLabelAccessible(static_cast<ChromeLabel*>(widget));
}

}  // namespace

ChromeLabel::ChromeLabel(const QString& name, QWidget* parent) : QLabel(parent) {
  setObjectName(name);
  // Without tracking, moved would be emitted only while a button is held.
  setMouseTracking(true);
  InstallAccessibleClass(staticMetaObject.className(), &MakeAccessible);
}

void ChromeLabel::ExposeAs(Access access, const QString& name) {
  const bool pressable = access != Access::Text;
  // Focus is set up on the first change from text, and only if no focus policy was chosen before;
  // a repeated call therefore doesn't mark the focus twice.
  if (pressable && m_access == Access::Text && focusPolicy() == Qt::NoFocus) {
    setFocusPolicy(Qt::TabFocus);
    MarkFocus(this);
  }
  m_access = access;
  setAccessibleName(name);
}

void ChromeLabel::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // The keypad's Enter carries KeypadModifier, so that one is masked out; Ctrl+Enter still goes to
  // QLabel.
  if (m_access != Access::Text &&
      (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    event->accept();
    // A held key is consumed but clicks once.
    if (!event->isAutoRepeat()) emit clicked();
    return;
  }
  QLabel::keyPressEvent(event);
}

void ChromeLabel::mousePressEvent(QMouseEvent* event) {
  // The latest press decides: left down, then right down, clears the flag, so releasing left
  // afterwards is no click.
  m_leftDown = event->button() == Qt::LeftButton;
  event->accept();
  emit pressed(event);
}

void ChromeLabel::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  emit moved(event);
}

void ChromeLabel::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // A click needs the left button pressed here and released inside the label; dragging off before
  // release cancels it. The result is taken before the flag is cleared, and the flag is cleared
  // before the signals, so handlers start from a fresh state. Listeners get released before
  // clicked.
  const bool wasClick = m_leftDown && event->button() == Qt::LeftButton &&
                        rect().contains(event->position().toPoint());
  m_leftDown = false;
  emit released(event);
  if (wasClick) emit clicked();
}

}  // namespace common

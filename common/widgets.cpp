// SPDX-License-Identifier: MIT
#include "common/widgets.h"

#include <vector>

#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QStyledItemDelegate>

namespace common {
namespace {

class FocusMark;

// Whether the person works the program by keys just now: the last key or
// pointer press went to it from the keyboard. Focus marks show only then, as
// a browser shows focus rings, so that a click does not leave a mark behind.
class InputWatch final : public QObject {
 public:
  static InputWatch& Instance() {
    static InputWatch* watch = [] {
      auto* created = new InputWatch(QCoreApplication::instance());
      QCoreApplication::instance()->installEventFilter(created);
      return created;
    }();
    return *watch;
  }
  static bool KeyboardInUse() { return Instance().m_keyboard; }
  // The mark (a FocusMark) follows each change between keys and pointer.
  void Watch(QWidget* mark) { m_marks.emplace_back(mark); }

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        Use(true);
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::TouchBegin:
        Use(false);
        break;
      default:
        break;
    }
    return false;
  }

 private:
  using QObject::QObject;
  void Use(bool keyboard);

  bool m_keyboard = true;
  std::vector<QPointer<QWidget>> m_marks;
};

// Asks for no width: a list view in list mode then lays each row out as wide
// as its viewport, so the widest entry never sets the width of the rows. The
// current row of a focused list is framed in its text colour, which stands
// out against the row's ground (the style's own frame is too faint).
class ViewportWideRows final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {0, QStyledItemDelegate::sizeHint(option, index).height()};
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (!(option.state & QStyle::State_HasFocus) || !InputWatch::KeyboardInUse()) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setBrush(Qt::NoBrush);
    // Inside the row, clear of the list's own focus mark along its edges.
    painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
    painter->restore();
  }
};

// The mark of MarkFocus: a child over the whole control that lets every
// pointer event through and shows only while the control holds the focus.
class FocusMark final : public QWidget {
 public:
  FocusMark(QWidget* control, int inset) : QWidget(control), m_control(control), m_inset(inset) {
    setObjectName(QStringLiteral("focusMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setVisible(false);
    control->installEventFilter(this);
    InputWatch::Instance().Watch(this);
    // The focus may sit in a child the control hands it to (its focus proxy).
    connect(qApp, &QApplication::focusChanged, this, [this] { Follow(); });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_control) {
      switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::EnabledChange:
          Follow();
          break;
        default:
          break;
      }
    }
    return false;
  }

  void Follow() {
    setGeometry(m_control->rect().adjusted(m_inset, m_inset, -m_inset, -m_inset));
    raise();
    const QWidget* focused = QApplication::focusWidget();
    const bool holds = focused && (focused == m_control || m_control->isAncestorOf(focused));
    setVisible(holds && m_control->isEnabled() && InputWatch::KeyboardInUse());
    // A list frames its current row by the same rule.
    if (auto* list = qobject_cast<QAbstractScrollArea*>(m_control)) list->viewport()->update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // A black line between two white ones stands out against black and white
    // alike: on the black caption strip and on the white close label.
    painter.setPen(QColor(Qt::white));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(QColor(Qt::black));
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
    painter.setPen(QColor(Qt::white));
    painter.drawRect(rect().adjusted(2, 2, -3, -3));
  }

 private:
  QWidget* m_control;
  const int m_inset;
};

void InputWatch::Use(bool keyboard) {
  if (keyboard == m_keyboard) return;
  m_keyboard = keyboard;
  std::erase_if(m_marks, [](const QPointer<QWidget>& mark) { return mark.isNull(); });
  for (const QPointer<QWidget>& mark : m_marks) static_cast<FocusMark*>(mark.data())->Follow();
}

}  // namespace

QRect Twips(int left, int top, int width, int height) {
  return QRect(left / TwipsPerPixel, top / TwipsPerPixel, width / TwipsPerPixel,
               height / TwipsPerPixel);
}

void FitRowsToWidth(QListView* list, Qt::TextElideMode elide) {
  list->setItemDelegate(new ViewportWideRows(list));
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setTextElideMode(elide);
}

QColor ToQColor(std::uint32_t colour) {
  if (colour & 0x80000000u) {
    const QPalette palette = QApplication::palette();
    switch (colour & 0xFFu) {
      case 0x05:
        return palette.color(QPalette::Base);
      case 0x08:
        return palette.color(QPalette::WindowText);
      case 0x0D:
        return palette.color(QPalette::Highlight);
      default:
        return palette.color(QPalette::Window);
    }
  }
  return QColor(int(colour & 0xFFu), int((colour >> 8) & 0xFFu), int((colour >> 16) & 0xFFu));
}

QFont LayoutFont(const QString& family, QFont::StyleHint hint, bool bold, bool underline) {
  QFont font(family);
  font.setStyleHint(hint);
  font.setPointSizeF(8.25);
  font.setBold(bold);
  font.setUnderline(underline);
  return font;
}

void SetTextColour(QWidget* widget, QColor colour) {
  QPalette palette = widget->palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::WindowText, colour);
    palette.setColor(group, QPalette::Text, colour);
  }
  const QPalette platform = QApplication::palette(widget);
  palette.setColor(QPalette::Disabled, QPalette::WindowText,
                   platform.color(QPalette::Disabled, QPalette::WindowText));
  palette.setColor(QPalette::Disabled, QPalette::Text,
                   platform.color(QPalette::Disabled, QPalette::Text));
  widget->setPalette(palette);
}

void MarkFocus(QWidget* control, int inset) { new FocusMark(control, inset); }

void SetBackground(QWidget* widget, QColor colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

}  // namespace common

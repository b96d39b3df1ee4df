// SPDX-License-Identifier: MIT
#include "common/widgets.h"

#include <QApplication>
#include <QListView>
#include <QMouseEvent>
#include <QPalette>
#include <QStyledItemDelegate>

#include "common/accessibility.h"

namespace common {
namespace {

// Asks for no width: a list view in list mode then lays each row out as wide
// as its viewport, so the widest entry never sets the width of the rows.
class ViewportWideRows final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {0, QStyledItemDelegate::sizeHint(option, index).height()};
  }
};

}  // namespace

QRect Twips(int left, int top, int width, int height) {
  const auto px = [](int twips) { return (twips >= 0 ? twips + 7 : twips - 7) / 15; };
  return QRect(px(left), px(top), px(width), px(height));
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
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  widget->setPalette(palette);
}

void SetBackground(QWidget* widget, QColor colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

ChromeLabel::ChromeLabel(const QString& name, QWidget* parent) : QLabel(parent) {
  setObjectName(name);
  setMouseTracking(true);
  InstallAccessibility();
}

void ChromeLabel::ExposeAs(Access access, const QString& name) {
  m_access = access;
  setAccessibleName(name);
}

void ChromeLabel::mousePressEvent(QMouseEvent* event) {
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
  const bool wasClick = m_leftDown && event->button() == Qt::LeftButton &&
                        rect().contains(event->position().toPoint());
  m_leftDown = false;
  emit released(event);
  if (wasClick) emit clicked();
}

}  // namespace common

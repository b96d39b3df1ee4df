// SPDX-License-Identifier: MIT
#include "common/accessibility.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>

#include <QString>

namespace common {
namespace {

constexpr const char* HiddenProperty = "rezi_hiddenFromAssistiveTechnology";
constexpr const char* StatusBarProperty = "rezi_statusBar";
constexpr const char* NotificationProperty = "rezi_notification";
// An announcement, and the shown text it was made over.
constexpr const char* AnnouncementProperty = "rezi_announcement";
constexpr const char* AnnouncedOverProperty = "rezi_announcedOver";

// The program's classes with interfaces of their own, by class name.
std::vector<std::pair<QString, AccessibleInterfaceMaker>>& AccessibleClasses() {
  static std::vector<std::pair<QString, AccessibleInterfaceMaker>> classes;
  return classes;
}

bool IsHiddenObject(const QObject* object) {
  return object && object->isWidgetType() &&
         IsHiddenFromAssistiveTechnology(static_cast<const QWidget*>(object));
}

// A status line: a status bar named by its text, or by an announcement made
// since the text last changed. The label reports each change of its text.
class StatusBarAccessible final : public QAccessibleWidget {
 public:
  explicit StatusBarAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StatusBar) {}

  QString text(QAccessible::Text kind) const override {
    if (kind != QAccessible::Name) return QAccessibleWidget::text(kind);
    QLabel* label = static_cast<QLabel*>(widget());
    const QString announcement = label->property(AnnouncementProperty).toString();
    if (announcement.isEmpty()) return label->text();
    if (label->property(AnnouncedOverProperty).toString() == label->text()) return announcement;
    // The text changed since (and announced itself): the announcement is over.
    label->setProperty(AnnouncementProperty, QVariant());
    return label->text();
  }
};

// Keys on a list act on its current entry; its focus names the entry.
class CurrentEntryByKey final : public QObject {
 public:
  CurrentEntryByKey(QListWidget* list, std::function<void()> act, bool spaceActs)
      : QObject(list), m_list(list), m_act(std::move(act)), m_spaceActs(spaceActs) {
    list->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The list going loses the focus when it is a list no more.
    if (watched != m_list || !qobject_cast<QListWidget*>(watched)) return false;
    // Qt reports a list's current entry focused whether or not the list has
    // the focus: the entry stays current only while it has, so that one
    // object at a time is focused; the selection stays as it is.
    if (event->type() == QEvent::FocusOut) {
      m_kept = m_list->currentRow();
      if (m_kept >= 0)
        m_list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
      return false;
    }
    if (event->type() == QEvent::FocusIn && m_list->currentRow() < 0 && m_kept >= 0 &&
        m_kept < m_list->count())
      m_list->selectionModel()->setCurrentIndex(m_list->model()->index(m_kept, 0),
                                                QItemSelectionModel::NoUpdate);
    if (event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) {
      // The list's own announcement of the focus follows this event.
      QMetaObject::invokeMethod(this, &CurrentEntryByKey::AnnounceCurrent, Qt::QueuedConnection);
      return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const auto* press = static_cast<QKeyEvent*>(event);
    const int key = press->key();
    const bool acts =
        key == Qt::Key_Return || key == Qt::Key_Enter || (m_spaceActs && key == Qt::Key_Space);
    if (!acts || (press->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    if (!press->isAutoRepeat()) {
      if (QListWidgetItem* current = m_list->currentItem(); current && !current->isSelected())
        m_list->setCurrentItem(current, QItemSelectionModel::ClearAndSelect);
      m_act();
    }
    return true;
  }

 private:
  void AnnounceCurrent() {
    const int row = m_list->currentRow();
    if (row < 0 || !m_list->hasFocus() || !QAccessible::isActive()) return;
    QAccessibleEvent focus(m_list, QAccessible::Focus);
    focus.setChild(row);
    QAccessible::updateAccessibility(&focus);
  }

  QListWidget* m_list;
  // The current entry while the list has not the focus.
  int m_kept = -1;
  const std::function<void()> m_act;
  const bool m_spaceActs;
};

// A decorative widget: reported invisible, with nothing inside it.
class HiddenAccessible final : public QAccessibleWidget {
 public:
  HiddenAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.invisible = true;
    return state;
  }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

// A top-level window as Qt presents it, less its decorative children.
class WindowAccessible final : public QAccessibleWidget {
 public:
  WindowAccessible(QWidget* window, QAccessible::Role role) : QAccessibleWidget(window, role) {}

  int childCount() const override { return int(Shown().size()); }

  QAccessibleInterface* child(int index) const override {
    const QList<QAccessibleInterface*> shown = Shown();
    return index >= 0 && index < shown.size() ? shown.at(index) : nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    return int(Shown().indexOf(const_cast<QAccessibleInterface*>(child)));
  }

 private:
  QList<QAccessibleInterface*> Shown() const {
    QList<QAccessibleInterface*> shown;
    const int count = QAccessibleWidget::childCount();
    for (int i = 0; i < count; ++i) {
      QAccessibleInterface* child = QAccessibleWidget::child(i);
      if (child && !IsHiddenObject(child->object())) shown.append(child);
    }
    return shown;
  }
};

// Qt asks about objects of its own libraries too, whose classes are hidden
// there; the undefined-behaviour check of the object's type cannot see them.
__attribute__((no_sanitize("vptr"))) QAccessibleInterface* Factory(const QString& className,
                                                                   QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  for (const auto& [name, make] : AccessibleClasses())
    if (className == name) return make(widget);
  // Asked with the most derived class first; the rest of the walk is Qt's.
  if (className != QLatin1String(object->metaObject()->className())) return nullptr;
  if (widget->property(StatusBarProperty).toBool() && qobject_cast<QLabel*>(widget))
    return new StatusBarAccessible(static_cast<QLabel*>(widget));
  if (widget->property(NotificationProperty).toBool())
    return new QAccessibleWidget(widget, QAccessible::Notification);
  if (IsHiddenFromAssistiveTechnology(widget))
    return new HiddenAccessible(
        widget, qobject_cast<QLabel*>(widget) ? QAccessible::StaticText : QAccessible::Border);
  // The program's own windows: a dialog as Qt presents one, a main window as a
  // window rather than Qt's plain client area. Qt's own windows (message
  // boxes, prompts) keep their interfaces.
  if (widget->isWindow() && !className.startsWith(QLatin1Char('Q')))
    return new WindowAccessible(
        widget, qobject_cast<QDialog*>(widget) ? QAccessible::Dialog : QAccessible::Window);
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  // Qt asks the factory installed last first; the widgets' own is installed
  // after the application's start-up functions have run.
  QAccessible::removeFactory(&Factory);
  QAccessible::installFactory(&Factory);
}

void InstallAccessibleClass(const char* className, AccessibleInterfaceMaker make) {
  auto& classes = AccessibleClasses();
  const QString name = QString::fromLatin1(className);
  if (std::none_of(classes.begin(), classes.end(),
                   [&](const auto& entry) { return entry.first == name; }))
    classes.emplace_back(name, make);
  InstallAccessibility();
}

void HideFromAssistiveTechnology(QWidget* widget) {
  InstallAccessibility();
  widget->setProperty(HiddenProperty, true);
}

bool IsHiddenFromAssistiveTechnology(const QWidget* widget) {
  return widget->property(HiddenProperty).toBool();
}

void ExposeAsStatusBar(QLabel* label) {
  InstallAccessibility();
  label->setProperty(StatusBarProperty, true);
  // Screen readers speak a notification of the status bar as it shows, while
  // the focus stays where it is. It takes no room and paints nothing.
  auto* notification = new QWidget(label);
  notification->setObjectName(QStringLiteral("announcement"));
  notification->setProperty(NotificationProperty, true);
  notification->setAttribute(Qt::WA_TransparentForMouseEvents);
  notification->setFocusPolicy(Qt::NoFocus);
  notification->setGeometry(0, 0, 0, 0);
  notification->setVisible(false);
}

void Announce(QLabel* statusBar, const QString& text) {
  statusBar->setProperty(AnnouncementProperty, text);
  statusBar->setProperty(AnnouncedOverProperty, statusBar->text());
  QAccessibleEvent changed(statusBar, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&changed);
  if (auto* notification = statusBar->findChild<QWidget*>(QStringLiteral("announcement"),
                                                          Qt::FindDirectChildrenOnly)) {
    notification->setAccessibleName(text);
    notification->setVisible(false);
    notification->setVisible(true);
  }
}

void ActOnCurrentEntryByKey(QListWidget* list, std::function<void()> act, bool spaceActs) {
  new CurrentEntryByKey(list, std::move(act), spaceActs);
}

void DescribeList(QListWidget* list, const QString& keys) {
  // The model resets as the list goes, when the list is a list no more.
  const auto follow = [widget = static_cast<QWidget*>(list), keys] {
    if (auto* shown = qobject_cast<QListWidget*>(widget))
      shown->setAccessibleDescription(shown->count() == 0 ? QStringLiteral("empty") : keys);
  };
  QAbstractItemModel* model = list->model();
  QObject::connect(model, &QAbstractItemModel::rowsInserted, list, follow);
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, list, follow);
  QObject::connect(model, &QAbstractItemModel::modelReset, list, follow);
  follow();
}

void NameByLabel(QWidget* control, QLabel* label) {
  label->setBuddy(control);
  control->setAccessibleName(label->text());
}

bool TakesPress(const QWidget* widget) {
  if (!widget->isEnabled() || !widget->isVisible()) return false;
  const QWidget* window = widget->window();
  if (const QWidget* modal = QApplication::activeModalWidget(); modal && modal != window)
    return false;
  return !(window->testAttribute(Qt::WA_SetCursor) && window->cursor().shape() == Qt::WaitCursor);
}

// Before the first window: Qt asks for a window's interface while building it.
Q_COREAPP_STARTUP_FUNCTION(InstallAccessibility)

}  // namespace common

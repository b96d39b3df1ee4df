// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

class QAccessibleInterface;
class QLabel;
class QListWidget;
class QString;
class QWidget;

namespace common {

// Puts this program's accessible interfaces in place, ahead of Qt's own:
// chrome labels as links and buttons, decorative widgets left out of the
// program's windows. Runs when the application object is created and again
// whenever a widget is hidden, so that it stays ahead; cheap to repeat.
void InstallAccessibility();

// Makes the accessible interface of a widget of one of the program's classes.
using AccessibleInterfaceMaker = QAccessibleInterface* (*)(QWidget*);
// Gives every widget of the class (named as its meta-object names it) the
// interface make makes, ahead of every other rule here, and installs the
// program's interfaces. Call it before the class's first widget is shown to
// assistive technology (in its constructor); cheap to repeat.
void InstallAccessibleClass(const char* className, AccessibleInterfaceMaker make);

// Leaves a purely decorative widget (a strip, a rule, a frame with all it
// holds) out of what assistive technology sees. Call it right after creating
// the widget: Qt settles an object's accessible interface when first asked.
void HideFromAssistiveTechnology(QWidget* widget);
bool IsHiddenFromAssistiveTechnology(const QWidget* widget);

// Names the control by the label beside it and ties the label to it, so a
// screen reader announces the control by the label's text.
void NameByLabel(QWidget* control, QLabel* label);

// Makes the label a status bar to assistive technology, named by its text;
// each change of its text is announced. Call it right after creating the label.
void ExposeAsStatusBar(QLabel* label);

// Announces the text through the status bar without showing it: the status
// bar is named by it until its shown text next changes, and a notification of
// the status bar with the text shows (screen readers speak it).
void Announce(QLabel* statusBar, const QString& text);

// Keyboard work on a list: when the list takes the focus its current entry is
// announced (after the list itself), and Return, Enter or Space makes the
// current entry the selected one and then runs act, as a double click on the
// entry would. The current entry is kept aside while the list has not the
// focus (the selection stays). Nothing of the pointer's handling changes.
void ActOnCurrentEntryByKey(QListWidget* list, std::function<void()> act, bool spaceActs);

// A list's description: "empty" while it has no entry, else what its keys do.
// Set either way, since a newer Qt describes a list by its tooltip otherwise.
void DescribeList(QListWidget* list, const QString& keys);

// Whether a press from assistive technology may run a click now: only where a
// click could reach the widget. Not while it is disabled or hidden, not under
// another modal window, and not while its window is busy (shows the hourglass
// and holds back every click).
bool TakesPress(const QWidget* widget);

}  // namespace common

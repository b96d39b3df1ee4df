// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

namespace common {

enum class MessageIcon { Critical, Exclamation };

// The windows' only way to show a message box or ask for a line of text, so
// that tests can answer with a script instead of a real modal dialog.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A modal message box with an OK button only.
  virtual void ShowMessage(QWidget* parent, const QString& title, const QString& text,
                           MessageIcon icon) = 0;
  // A modal one-line prompt with an empty default; cancelling gives the empty text.
  virtual QString AskText(QWidget* parent, const QString& prompt, const QString& title) = 0;
};

class QtDialogs final : public Dialogs {
 public:
  void ShowMessage(QWidget* parent, const QString& title, const QString& text,
                   MessageIcon icon) override;
  QString AskText(QWidget* parent, const QString& prompt, const QString& title) override;
};

}  // namespace common

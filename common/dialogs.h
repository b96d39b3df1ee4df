// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string_view>

#include <QString>

class QFontMetrics;
class QInputDialog;
class QMessageBox;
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
  // A modal question with Yes and No buttons; true for Yes.
  virtual bool AskYesNo(QWidget* parent, const QString& title, const QString& text) = 0;
};

// How a window reports a failure: "Error : " and the failure's description.
QString ErrorText(std::string_view description);

// The width of a prompt's text field that shows a 60-character feed address
// whole, in the field's font; logical pixels, so it scales with the screen.
int PromptFieldWidth(const QFontMetrics& field);
// The width a window needs to show its whole title in its title bar.
int PromptTitleWidth(const QFontMetrics& titleBar, const QString& title);

// The modal one-line prompt AskText shows, before it is shown: the prompt
// text, the title, an empty default, at the platform's default place, and
// wide enough for its title and a feed address.
std::unique_ptr<QInputDialog> MakeTextPrompt(QWidget* parent, const QString& prompt,
                                             const QString& title);

// The modal message box ShowMessage shows, before it is shown: the text as
// plain text with an OK button.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& title,
                                            const QString& text, MessageIcon icon);

// The modal question AskYesNo shows, before it is shown: the text as plain
// text, Yes (the default) and No.
std::unique_ptr<QMessageBox> MakeQuestionBox(QWidget* parent, const QString& title,
                                             const QString& text);

class QtDialogs final : public Dialogs {
 public:
  void ShowMessage(QWidget* parent, const QString& title, const QString& text,
                   MessageIcon icon) override;
  QString AskText(QWidget* parent, const QString& prompt, const QString& title) override;
  bool AskYesNo(QWidget* parent, const QString& title, const QString& text) override;
};

}  // namespace common

// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string_view>

#include <QPoint>
#include <QString>

class QFontMetrics;
class QInputDialog;
class QMessageBox;
class QWidget;

namespace common {

enum class MessageIcon { Critical, Exclamation, Information };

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

  // The same prompt with text in its field to change or keep; cancelling
  // gives the empty text. Without its own prompt, a Dialogs asks as AskText.
  virtual QString AskTextFilledIn(QWidget* parent, const QString& prompt, const QString& title,
                                  const QString& text);
  // A modal question with the buttons Yes and No, No the default: true for Yes.
  // Without its own question, a Dialogs answers No.
  virtual bool AskYesNo(QWidget* parent, const QString& title, const QString& text);
  // A file's path from a modal file window, to open a file or to save one
  // (asking before it replaces one); the empty text when cancelled, as without
  // a file window of its own.
  enum class FileUse { Open, Save };
  virtual QString AskFileName(QWidget* parent, const QString& title, const QString& filter,
                              FileUse use);
};

// How a window reports a failure: "Error : " and the failure's description.
QString ErrorText(std::string_view description);

// The width of a prompt's text field that shows a 60-character feed address
// whole, in the field's font; logical pixels, so it scales with the screen.
int PromptFieldWidth(const QFontMetrics& field);
// The width a window needs to show its whole title in its title bar.
int PromptTitleWidth(const QFontMetrics& titleBar, const QString& title);

// Where a dialog of the given size opens: centred over its owner's window
// when that is shown, else on the centre of the screen.
QPoint DialogPlace(const QWidget& dialog, const QWidget* owner);

// The modal one-line prompt AskText shows, before it is shown: the prompt
// text, the title, an empty default, wide enough for its title and a feed
// address; it opens where DialogPlace says.
std::unique_ptr<QInputDialog> MakeTextPrompt(QWidget* parent, const QString& prompt,
                                             const QString& title);

// The modal message box ShowMessage shows, before it is shown: the text as
// plain text with an OK button, at least as wide as its title needs; it
// opens where DialogPlace says.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& title,
                                            const QString& text, MessageIcon icon);

class QtDialogs final : public Dialogs {
 public:
  void ShowMessage(QWidget* parent, const QString& title, const QString& text,
                   MessageIcon icon) override;
  QString AskText(QWidget* parent, const QString& prompt, const QString& title) override;
  QString AskTextFilledIn(QWidget* parent, const QString& prompt, const QString& title,
                          const QString& text) override;
  bool AskYesNo(QWidget* parent, const QString& title, const QString& text) override;
  QString AskFileName(QWidget* parent, const QString& title, const QString& filter,
                      FileUse use) override;
};

}  // namespace common

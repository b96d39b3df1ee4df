// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "common/dialogs.h"

namespace testsupport {

// Dialogs that record every message and answer prompts from a script, so a
// test never waits on a real modal dialog.
class FakeDialogs final : public common::Dialogs {
 public:
  struct Message {
    QString title;
    QString text;
    common::MessageIcon icon;
  };
  struct Prompt {
    QString prompt;
    QString title;
  };

  void ShowMessage(QWidget*, const QString& title, const QString& text,
                   common::MessageIcon icon) override {
    messages.append({title, text, icon});
  }
  // Answers with the next scripted text; an exhausted script cancels.
  QString AskText(QWidget*, const QString& prompt, const QString& title) override {
    prompts.append({prompt, title});
    return answers.isEmpty() ? QString() : answers.takeFirst();
  }

  QStringList answers;
  QList<Message> messages;
  QList<Prompt> prompts;
};

}  // namespace testsupport

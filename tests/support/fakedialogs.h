// SPDX-License-Identifier: MIT
#pragma once

#include <deque>
#include <vector>

#include <QString>

#include "common/dialogs.h"

namespace testsupport {

struct ShownMessage {
  QString title;
  QString text;
  common::MessageIcon icon;
};

struct AskedPrompt {
  QString prompt;
  QString title;
};

// Answers prompts from a script (the empty text, as a cancel, once it runs
// out) and records every message and prompt instead of showing it.
class FakeDialogs final : public common::Dialogs {
 public:
  void ShowMessage(QWidget*, const QString& title, const QString& text,
                   common::MessageIcon icon) override {
    messages.push_back({title, text, icon});
  }
  QString AskText(QWidget*, const QString& prompt, const QString& title) override {
    prompts.push_back({prompt, title});
    if (answers.empty()) return {};
    QString answer = answers.front();
    answers.pop_front();
    return answer;
  }

  bool AskYesNo(QWidget*, const QString& title, const QString& text) override {
    questions.push_back({title, text, common::MessageIcon::Exclamation});
    if (yesNoAnswers.empty()) return false;
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
  }

  std::deque<QString> answers;
  // Answers of questions, No once it runs out.
  std::deque<bool> yesNoAnswers;
  std::vector<ShownMessage> questions;
  std::vector<ShownMessage> messages;
  std::vector<AskedPrompt> prompts;
};

}  // namespace testsupport

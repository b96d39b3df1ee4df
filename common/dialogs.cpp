// SPDX-License-Identifier: MIT
#include "common/dialogs.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace common {

void QtDialogs::ShowMessage(QWidget* parent, const QString& title, const QString& text,
                            MessageIcon icon) {
  QMessageBox box(icon == MessageIcon::Critical ? QMessageBox::Critical : QMessageBox::Warning,
                  title, text, QMessageBox::Ok, parent);
  box.exec();
}

QString QtDialogs::AskText(QWidget* parent, const QString& prompt, const QString& title) {
  bool accepted = false;
  const QString text =
      QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, QString(), &accepted);
  return accepted ? text : QString();
}

}  // namespace common

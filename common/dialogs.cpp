// SPDX-License-Identifier: MIT
#include "common/dialogs.h"

#include <algorithm>

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

namespace common {
namespace {

// The width of a feed address a prompt's field shows whole: lowercase
// letters are as wide as the letters, digits and marks of an address.
constexpr int ShownAddressCharacters = 60;

// The width a dialog needs for its title, in the title bar's font.
int TitleWidth(const QString& title) {
  QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
  titleFont.setBold(true);
  return PromptTitleWidth(QFontMetrics(titleFont), title);
}

// A dialog that opens where DialogPlace says, once its size is settled:
// the toolkit would guess the title bar of a borderless owner, and put a
// box without a shown owner at the screen's corner.
template <typename Dialog>
class Placed final : public Dialog {
 public:
  using Dialog::Dialog;

 protected:
  void showEvent(QShowEvent* event) override {
    Dialog::showEvent(event);
    if (!event->spontaneous()) this->move(DialogPlace(*this, this->parentWidget()));
  }
};

}  // namespace

QPoint DialogPlace(const QWidget& dialog, const QWidget* owner) {
  QRect place(QPoint(), dialog.frameGeometry().size());
  const QWidget* window = owner ? owner->window() : nullptr;
  if (window && window->isVisible()) {
    place.moveCenter(window->frameGeometry().center());
  } else if (const QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen()) {
    place.moveCenter(screen->availableGeometry().center());
  }
  return place.topLeft();
}

QString ErrorText(std::string_view description) {
  return QStringLiteral("Error : ") +
         QString::fromUtf8(description.data(), static_cast<qsizetype>(description.size()));
}

int PromptFieldWidth(const QFontMetrics& field) {
  return field.horizontalAdvance(QString(ShownAddressCharacters, QLatin1Char('n')));
}

int PromptTitleWidth(const QFontMetrics& titleBar, const QString& title) {
  // The window system adds an icon and three buttons to the caption's text;
  // each takes about two lines' height.
  return titleBar.horizontalAdvance(title) + 8 * titleBar.height();
}

std::unique_ptr<QInputDialog> MakeTextPrompt(QWidget* parent, const QString& prompt,
                                             const QString& title) {
  auto dialog = std::make_unique<Placed<QInputDialog>>(parent);
  dialog->setWindowTitle(title);
  dialog->setInputMode(QInputDialog::TextInput);
  dialog->setTextEchoMode(QLineEdit::Normal);
  dialog->setLabelText(prompt);
  dialog->setTextValue(QString());
  // A prompt may quote a feed's text: shown as written, never as markup.
  for (auto* label : dialog->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  if (auto* field = dialog->findChild<QLineEdit*>()) {
    // The field's frame and margins: what its size hint, made for 17 x's,
    // adds to them.
    const int chrome =
        field->sizeHint().width() - 17 * field->fontMetrics().horizontalAdvance(QLatin1Char('x'));
    field->setMinimumWidth(PromptFieldWidth(field->fontMetrics()) + std::max(chrome, 0));
  }
  dialog->setMinimumWidth(TitleWidth(title));
  return dialog;
}

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& title,
                                            const QString& text, MessageIcon icon) {
  const QMessageBox::Icon shown = icon == MessageIcon::Critical      ? QMessageBox::Critical
                                  : icon == MessageIcon::Exclamation ? QMessageBox::Warning
                                                                     : QMessageBox::Information;
  auto box =
      std::make_unique<Placed<QMessageBox>>(shown, title, QString(), QMessageBox::Ok, parent);
  // Messages quote feeds, pages and servers: their text is never markup, and
  // nothing in it is a link the box would open by itself.
  box->setTextFormat(Qt::PlainText);
  box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box->setText(text);
  // The box takes its width from its layout when it opens; a row as wide as
  // the title keeps the window manager from cutting the title short.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
    grid->addItem(new QSpacerItem(TitleWidth(title), 0, QSizePolicy::Minimum), grid->rowCount(), 0,
                  1, grid->columnCount());
  return box;
}

void QtDialogs::ShowMessage(QWidget* parent, const QString& title, const QString& text,
                            MessageIcon icon) {
  MakeMessageBox(parent, title, text, icon)->exec();
}

QString QtDialogs::AskText(QWidget* parent, const QString& prompt, const QString& title) {
  const std::unique_ptr<QInputDialog> dialog = MakeTextPrompt(parent, prompt, title);
  return dialog->exec() == QDialog::Accepted ? dialog->textValue() : QString();
}

QString Dialogs::AskTextFilledIn(QWidget* parent, const QString& prompt, const QString& title,
                                 const QString&) {
  return AskText(parent, prompt, title);
}

bool Dialogs::AskYesNo(QWidget*, const QString&, const QString&) { return false; }

QString Dialogs::AskFileName(QWidget*, const QString&, const QString&, FileUse) { return {}; }

QString QtDialogs::AskTextFilledIn(QWidget* parent, const QString& prompt, const QString& title,
                                   const QString& text) {
  const std::unique_ptr<QInputDialog> dialog = MakeTextPrompt(parent, prompt, title);
  dialog->setTextValue(text);
  return dialog->exec() == QDialog::Accepted ? dialog->textValue() : QString();
}

bool QtDialogs::AskYesNo(QWidget* parent, const QString& title, const QString& text) {
  const std::unique_ptr<QMessageBox> box =
      MakeMessageBox(parent, title, text, MessageIcon::Exclamation);
  box->setIcon(QMessageBox::Question);
  box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  box->setDefaultButton(QMessageBox::No);
  box->setEscapeButton(QMessageBox::No);
  return box->exec() == QMessageBox::Yes;
}

QString QtDialogs::AskFileName(QWidget* parent, const QString& title, const QString& filter,
                               FileUse use) {
  return use == FileUse::Open ? QFileDialog::getOpenFileName(parent, title, QString(), filter)
                              : QFileDialog::getSaveFileName(parent, title, QString(), filter);
}

}  // namespace common

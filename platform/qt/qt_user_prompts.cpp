// Real dialogs for the user prompts.
#include "platform/qt/qt_user_prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace platform {
namespace {

// A value outside the four cases falls through to NoIcon.
QMessageBox::Icon ToQtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation:
      return QMessageBox::Information;
    case MessageIcon::kQuestion:
      return QMessageBox::Question;
    case MessageIcon::kWarning:
      return QMessageBox::Warning;
    case MessageIcon::kError:
      return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

// A box without a caption of its own carries the application's name, as a plain message does.
QString TitleOrApplicationName(const QString& caption) {
  return caption.isEmpty() ? QApplication::applicationDisplayName() : caption;
}

}  // namespace

// m_parent turns null once its widget is destroyed; the active window is used then, and when that
// is null too, the box is centred on the screen.
QWidget* QtUserPrompts::Parent() const {
  if (m_parent) return m_parent.data();
  return QApplication::activeWindow();
}

void QtUserPrompts::ShowMessage(const QString& caption, const QString& text, MessageIcon icon) {
  // A box must not show an hourglass over its OK button.
  const int busyDepth = m_busyDepth;
  while (m_busyDepth > 0) EndBusy();
  QMessageBox box(ToQtIcon(icon), TitleOrApplicationName(caption), text, QMessageBox::Ok, Parent());
  box.setTextFormat(Qt::PlainText);  // texts carry file names and addresses from outside
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  while (m_busyDepth < busyDepth) BeginBusy();
}

bool QtUserPrompts::AskYesNo(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Question, TitleOrApplicationName(caption), text,
                  QMessageBox::Yes | QMessageBox::No, Parent());
  box.setTextFormat(Qt::PlainText);
  // Both Enter and Escape answer No, so a stray key press never confirms.
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  box.setWindowModality(Qt::ApplicationModal);
  return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtUserPrompts::AskText(const QString& caption, const QString& prompt,
                                              const QString& initialText) {
  bool accepted = false;
  const QString text = QInputDialog::getText(Parent(), TitleOrApplicationName(caption), prompt,
                                             QLineEdit::Normal, initialText, &accepted);
  // Cancel gives nullopt, while an accepted empty text stays an empty string.
  if (!accepted) return std::nullopt;
  return text;
}

std::optional<QString> QtUserPrompts::AskOpenFileName(const QString& caption,
                                                      const QString& filter) {
  const QString file = QFileDialog::getOpenFileName(Parent(), caption, QString(), filter);
  // The dialog returns an empty name on cancel, which becomes nullopt.
  if (file.isEmpty()) return std::nullopt;
  return file;
}

QStringList QtUserPrompts::AskOpenFileNames(const QString& caption, const QString& filter,
                                            const QString& startFolder) {
  // Cancel gives an empty list.
  return QFileDialog::getOpenFileNames(Parent(), caption, startFolder, filter);
}

void QtUserPrompts::BeginBusy() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ++m_busyDepth;
}

void QtUserPrompts::EndBusy() {
  // An unmatched EndBusy does nothing, so the depth never goes below zero and no cursor set by
  // other code is popped.
  if (m_busyDepth == 0) return;
  QApplication::restoreOverrideCursor();
  --m_busyDepth;
}

}  // namespace platform

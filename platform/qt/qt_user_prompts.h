// The user prompts as real Qt dialogs: QMessageBox, QInputDialog, QFileDialog and the
// application's override cursor.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/qt/user_prompts.h"

namespace platform {

class QtUserPrompts final : public UserPrompts {
 public:
  // The dialogs are centred on `parent` (may be null: the screen). The parent may be changed
  // later, for a program whose main window is created after its prompts.
  explicit QtUserPrompts(QWidget* parent = nullptr) : m_parent(parent) {}
  void SetParent(QWidget* parent) { m_parent = parent; }

  void ShowMessage(const QString& caption, const QString& text, MessageIcon icon) override;
  bool AskYesNo(const QString& caption, const QString& text) override;
  std::optional<QString> AskText(const QString& caption, const QString& prompt,
                                 const QString& initialText) override;
  std::optional<QString> AskOpenFileName(const QString& caption, const QString& filter) override;
  QStringList AskOpenFileNames(const QString& caption, const QString& filter,
                               const QString& startFolder) override;
  void BeginBusy() override;
  void EndBusy() override;

 private:
  QWidget* Parent() const;

  QPointer<QWidget> m_parent;
  int m_busyDepth = 0;
};

}  // namespace platform

// The viewer's file dialogs on QFileDialog.
#include "meridoc/forms/viewer_dialogs.h"

#include <QFileDialog>

namespace meridoc {
namespace {

const QString kSetFilter = QStringLiteral("素材集文件 (*.med *.MED)");

// Returns nothing when the dialog is cancelled or accepted with no selection; otherwise the first
// selected path, so every caller that uses it gets one file at most.
std::optional<QString> Chosen(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

}  // namespace

std::optional<QString> QtViewerDialogs::AskOpenMaterialSet(const QString& folder) {
  // With the default constructor `m_parent` is null and the dialog has no parent; `SetParent` can
  // change this between calls.
  QFileDialog dialog(m_parent, QStringLiteral("打开素材集"), folder, kSetFilter);
  dialog.setObjectName(QStringLiteral("OpenMedDialog"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  return Chosen(dialog);
}

std::optional<QString> QtViewerDialogs::AskSaveMaterialSet(const QString& folder) {
  QFileDialog dialog(m_parent, QStringLiteral("保存素材集"), folder, kSetFilter);
  dialog.setObjectName(QStringLiteral("SaveMedDialog"));
  // Unlike `AskSaveMaterialCopy`, no default suffix is set, so a name typed without ".med" is
  // returned as typed.
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  return Chosen(dialog);
}

QStringList QtViewerDialogs::AskLocalFiles(const QString& folder) {
  QFileDialog dialog(m_parent, QStringLiteral("添加素材"), folder, QStringLiteral("所有文件(*)"));
  dialog.setObjectName(QStringLiteral("OpenPkgDialog"));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  // Cancelling gives an empty list rather than an empty optional, so callers treat "no files" and
  // "cancelled" alike.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

std::optional<QString> QtViewerDialogs::AskSaveMaterialCopy(const QString& folder,
                                                            const QString& proposedName,
                                                            const QString& extension) {
  // The filter is built from `extension`: for example ".jpg" gives the pattern "(*.jpg)", so
  // `extension` is expected to carry its leading dot.
  QFileDialog dialog(m_parent, QStringLiteral("素材另存为"), folder,
                     QStringLiteral("素材文件 (*") + extension + QLatin1Char(')'));
  dialog.setObjectName(QStringLiteral("SaveMedDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(extension);
  // Puts `proposedName` into the name field.
  dialog.selectFile(proposedName);
  return Chosen(dialog);
}

}  // namespace meridoc

// The file dialogs of the viewer window behind an interface, so form tests can answer them.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace meridoc {

class ViewerDialogs {
 public:
  virtual ~ViewerDialogs() = default;
  // `OpenMedDialog`: one existing material-set file.
  virtual std::optional<QString> AskOpenMaterialSet(const QString& folder) = 0;
  // `SaveMedDialog` for a set: asks before replacing a file; no default extension.
  virtual std::optional<QString> AskSaveMaterialSet(const QString& folder) = 0;
  // `OpenPkgDialog`: several existing files, in the order the dialog gives them.
  virtual QStringList AskLocalFiles(const QString& folder) = 0;
  // `SaveMedDialog` for a copy of a material: proposed name, default extension and its filter.
  virtual std::optional<QString> AskSaveMaterialCopy(const QString& folder,
                                                     const QString& proposedName,
                                                     const QString& extension) = 0;
};

class QtViewerDialogs final : public ViewerDialogs {
 public:
  explicit QtViewerDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
  void SetParent(QWidget* parent) { m_parent = parent; }

  std::optional<QString> AskOpenMaterialSet(const QString& folder) override;
  std::optional<QString> AskSaveMaterialSet(const QString& folder) override;
  QStringList AskLocalFiles(const QString& folder) override;
  std::optional<QString> AskSaveMaterialCopy(const QString& folder, const QString& proposedName,
                                             const QString& extension) override;

 private:
  QWidget* m_parent;
};

}  // namespace meridoc

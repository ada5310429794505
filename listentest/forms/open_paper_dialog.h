// The open-paper dialog (TForm5): the saved papers, to open or delete. Not modal: the composer
// stays usable beside it.
#pragma once

#include <QDialog>

#include <optional>

class QTreeWidget;

namespace listentest {

class Composer;

class TForm5 final : public QDialog {
  Q_OBJECT

 public:
  TForm5(Composer& composer, QWidget* parent = nullptr);
  // Refills the list and shows the dialog.
  void ShowDialog();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OkClick();      // "确定" and a double click on the list
  void DeleteClick();  // "删除试卷"
  std::optional<QString> SelectedName() const;

  Composer& m_composer;
  QTreeWidget* m_list;
};

}  // namespace listentest

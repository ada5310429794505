// The open-paper dialog.
#include "listentest/forms/open_paper_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "listentest/composer.h"

namespace listentest {

// The dialog is not modal and, in the application, is parented to the composer window.
TForm5::TForm5(Composer& composer, QWidget* parent) : QDialog(parent), m_composer(composer) {
  setObjectName("TForm5");
  setWindowTitle(QStringLiteral("打开试卷"));
  setModal(false);
  m_list = new QTreeWidget(this);
  m_list->setObjectName("paperList");
  m_list->setColumnCount(1);
  m_list->setHeaderLabels({QStringLiteral("试卷名称")});
  m_list->setColumnWidth(0, 210);
  m_list->setRootIsDecorated(false);
  m_list->header()->setSectionsClickable(false);
  // A double click on a name acts like "确定".
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, &TForm5::OkClick);

  auto* remove = new QPushButton(QStringLiteral("删除试卷"), this);
  remove->setObjectName("deletePaperButton");
  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setObjectName("okButton");
  auto* quit = new QPushButton(QStringLiteral("退出"), this);
  quit->setObjectName("quitButton");
  connect(remove, &QPushButton::clicked, this, &TForm5::DeleteClick);
  connect(ok, &QPushButton::clicked, this, &TForm5::OkClick);
  connect(quit, &QPushButton::clicked, this, &QDialog::close);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(remove);
  buttons->addWidget(ok);
  buttons->addWidget(quit);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(m_list);
  layout->addLayout(buttons);
  setFixedSize(360, 280);
}

void TForm5::ShowDialog() {
  show();
  raise();
  activateWindow();
}

// The names are read from the paper store again on every show, before the base class shows the
// dialog. The list is therefore current each time, and any earlier selection is lost.
void TForm5::showEvent(QShowEvent* event) {
  m_list->clear();
  for (const QString& name : m_composer.Store().PaperNames())
    m_list->addTopLevelItem(new QTreeWidgetItem(QStringList{name}));
  QDialog::showEvent(event);
}

std::optional<QString> TForm5::SelectedName() const {
  const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
  if (selected.isEmpty()) return std::nullopt;
  return selected.first()->text(0);
}

// Without a selection, the composer is still called with nullopt and the dialog stays open. With a
// name, the dialog hides before the paper opens.
void TForm5::OkClick() {
  const std::optional<QString> name = SelectedName();
  if (!name) {
    m_composer.OpenPaper(std::nullopt);
    return;
  }
  hide();
  m_composer.OpenPaper(name);
}

void TForm5::DeleteClick() {
  // The row leaves the list only when the composer reports the paper deleted.
  if (m_composer.DeletePaper(SelectedName())) delete m_list->selectedItems().first();
}

}  // namespace listentest

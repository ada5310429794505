// Material list rows with shared icons.
#include "meridoc/forms/entry_items.h"

#include <QApplication>
#include <QList>
#include <QStyle>
#include <QTreeWidget>

namespace meridoc {
namespace {

// The icon kind is stored under Qt::UserRole in column 0. IconOf can then tell folder, back and
// material rows apart without comparing icons or texts.
constexpr int kIconRole = Qt::UserRole;

}  // namespace

EntryItems::EntryItems()
    : m_folder(QApplication::style()->standardIcon(QStyle::SP_DirIcon)),
      m_material(QApplication::style()->standardIcon(QStyle::SP_FileIcon)),
      m_back(QApplication::style()->standardIcon(QStyle::SP_FileDialogToParent)) {}

// Each row gets one of the three icons built in the constructor. QIcon is implicitly shared, so
// setIcon only adds a reference to the same image.
QTreeWidgetItem* EntryItems::Make(EntryIcon icon, const QString& name,
                                  const QString& location) const {
  auto* item = new QTreeWidgetItem({name, location});
  switch (icon) {
    case EntryIcon::kFolder:
      item->setIcon(0, m_folder);
      break;
    case EntryIcon::kBack:
      item->setIcon(0, m_back);
      break;
    case EntryIcon::kMaterial:
      item->setIcon(0, m_material);
      break;
  }
  item->setData(0, kIconRole, static_cast<int>(icon));
  return item;
}

void EntryItems::Fill(QTreeWidget& list, const std::vector<NetEntry>& entries) const {
  list.clear();
  QList<QTreeWidgetItem*> items;
  // Reserving first and adding all rows with a single addTopLevelItems call lets the tree take a
  // large listing in one step rather than row by row.
  items.reserve(static_cast<qsizetype>(entries.size()));
  for (const NetEntry& entry : entries) items.append(Make(entry.icon, entry.name, entry.location));
  list.addTopLevelItems(items);
}

// A null item gives -1; otherwise the stored EntryIcon value comes back as an int.
int EntryItems::IconOf(const QTreeWidgetItem* item) {
  return item ? item->data(0, kIconRole).toInt() : -1;
}

}  // namespace meridoc

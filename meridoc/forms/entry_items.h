// Rows of the viewer's material lists. Every row of a kind shows the same icon object: an icon
// made per row costs tens of kilobytes, and a listing may hold thousands.
#pragma once

#include <QIcon>
#include <QString>

#include <vector>

#include "meridoc/net_listing.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace meridoc {

class EntryItems {
 public:
  EntryItems();

  QTreeWidgetItem* Make(EntryIcon icon, const QString& name, const QString& location) const;
  // Replaces the rows of `list` with `entries`, added in one go.
  void Fill(QTreeWidget& list, const std::vector<NetEntry>& entries) const;
  // The icon number of a row; -1 for none.
  static int IconOf(const QTreeWidgetItem* item);

 private:
  QIcon m_folder;
  QIcon m_material;
  QIcon m_back;
};

}  // namespace meridoc

// The composer's item list: rows of four columns (number of questions, source path, kind,
// difficulty) plus the recording's path, and the sorting mode that keeps the rows in order of
// their number of questions.
#pragma once

#include <QAbstractTableModel>

#include <vector>

#include "listentest/item_row.h"

namespace listentest {

class ItemListModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kCountColumn, kSourceColumn, kKindColumn, kDifficultyColumn, kColumnCount };
  // The recording's path (not a column) of a row.
  static constexpr int kEntryRole = Qt::UserRole;

  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  const std::vector<ItemRow>& Rows() const { return m_rows; }
  int RowCount() const { return static_cast<int>(m_rows.size()); }
  const ItemRow& Row(int index) const { return m_rows.at(static_cast<size_t>(index)); }

  // Adds a row at the end, or at its sorted place while the sorting mode is on (after the rows of
  // equal caption). Returns the row's index.
  int AddRow(ItemRow row);
  void RemoveRow(int index);
  // Exchanges the contents of two rows. Leaves the sorting mode as it is.
  void SwapRows(int first, int second);
  void Clear();

  // On: sorts the rows now and keeps every row added later in its place. Off: leaves the rows
  // where they are. Captions compare by the locale's string order.
  void SetSorted(bool sorted);
  bool IsSorted() const { return m_sorted; }

 private:
  void Sort();

  std::vector<ItemRow> m_rows;
  bool m_sorted = false;
};

}  // namespace listentest

// The composer's item list model.
#include "listentest/item_list_model.h"

#include <algorithm>
#include <numeric>

namespace listentest {
namespace {

// Orders captions by the locale's string order; AddRow's upper_bound and Sort's stable_sort both
// use it, so both give the same order.
bool CaptionLess(const ItemRow& a, const ItemRow& b) {
  return QString::localeAwareCompare(a.caption, b.caption) < 0;
}

}  // namespace

// A flat table: only the invisible root has rows, so any valid parent gets 0.
int ItemListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : RowCount();
}

int ItemListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
  // Rejects indexes of another model, out of range or with a parent, answering them with an empty
  // QVariant.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const ItemRow& row = Row(index.row());
  // The entry role answers the same path for every column, before the column is looked at.
  if (role == kEntryRole) return row.entryPath;
  // The tooltip shows the display text too, so a long source path cut off in its cell can still be
  // read whole.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  switch (index.column()) {
    case kCountColumn:
      return row.caption;
    case kSourceColumn:
      return row.sourcePath;
    case kKindColumn:
      return row.kind;
    case kDifficultyColumn:
      return row.difficulty;
    default:
      return {};
  }
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kCountColumn:
      return QStringLiteral("小题数");
    case kSourceColumn:
      return QStringLiteral("源路径");
    case kKindColumn:
      return QStringLiteral("题型");
    case kDifficultyColumn:
      return QStringLiteral("难度");
    default:
      return {};
  }
}

Qt::ItemFlags ItemListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

int ItemListModel::AddRow(ItemRow row) {
  // With sorting on, upper_bound places the row after every row of equal caption: captions
  // "1","2","2" and a new "2" give index 3. With sorting off, it goes at the end.
  const auto place =
      m_sorted ? std::upper_bound(m_rows.begin(), m_rows.end(), row, CaptionLess) : m_rows.end();
  const int index = static_cast<int>(place - m_rows.begin());
  beginInsertRows(QModelIndex(), index, index);
  m_rows.insert(place, std::move(row));
  endInsertRows();
  return index;
}

void ItemListModel::RemoveRow(int index) {
  // An index out of range is ignored without a signal.
  if (index < 0 || index >= RowCount()) return;
  beginRemoveRows(QModelIndex(), index, index);
  m_rows.erase(m_rows.begin() + index);
  endRemoveRows();
}

void ItemListModel::SwapRows(int first, int second) {
  if (first < 0 || second < 0 || first >= RowCount() || second >= RowCount()) return;
  // Only contents move, so a persistent index (a view's selection) stays at its position rather
  // than following the row; each row's whole width is reported changed.
  std::swap(m_rows[static_cast<size_t>(first)], m_rows[static_cast<size_t>(second)]);
  emit dataChanged(index(first, 0), index(first, kColumnCount - 1));
  emit dataChanged(index(second, 0), index(second, kColumnCount - 1));
}

void ItemListModel::Clear() {
  // An empty list sends no reset, so views keep their state.
  if (m_rows.empty()) return;
  beginResetModel();
  m_rows.clear();
  endResetModel();
}

void ItemListModel::SetSorted(bool sorted) {
  m_sorted = sorted;
  // Turning sorting off keeps the current order; the order from before it was turned on is not
  // restored.
  if (m_sorted) Sort();
}

void ItemListModel::Sort() {
  // Sorts a permutation of row numbers rather than the rows, so old places can be mapped to new
  // ones; stability keeps rows of equal caption in their current order.
  std::vector<int> order(m_rows.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
    return CaptionLess(m_rows[static_cast<size_t>(a)], m_rows[static_cast<size_t>(b)]);
  });
  // The identity permutation means the rows are already in order, and no layout signals are sent.
  if (std::is_sorted(order.begin(), order.end())) return;

  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // A view's selection follows its row to the row's new place.
  std::vector<int> newPlace(order.size());
  // Inverts the permutation: order {2,0,1} gives newPlace {1,2,0}, old row 2 now being first.
  for (size_t place = 0; place < order.size(); ++place)
    newPlace[static_cast<size_t>(order[place])] = static_cast<int>(place);
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  for (const QModelIndex& old : before)
    after << index(newPlace[static_cast<size_t>(old.row())], old.column());
  std::vector<ItemRow> sorted;
  sorted.reserve(m_rows.size());
  for (const int from : order) sorted.push_back(std::move(m_rows[static_cast<size_t>(from)]));
  m_rows = std::move(sorted);
  // Persistent indexes are moved between layoutAboutToBeChanged and layoutChanged, as Qt needs.
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace listentest

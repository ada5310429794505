// The composer's item list: columns, the sorting mode, moving rows; every change is watched by
// QAbstractItemModelTester.
#include "listentest/item_list_model.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>

#include <gtest/gtest.h>

namespace listentest {
namespace {

// The source is "/src/<name>.pkg" and the entry "/unpack/<name>.wav", with the kind taken from the
// caption by KindForCount. Names can read the name back from the source.
ItemRow Row(const QString& caption, const QString& name) {
  return {caption, "/src/" + name + ".pkg", KindForCount(caption), kCustomDifficulty,
          "/unpack/" + name + ".wav"};
}

// mid(5) drops "/src/" and chopped(4) drops ".pkg", so "/src/ab.pkg" gives "ab".
QStringList Names(const ItemListModel& model) {
  QStringList names;
  for (const ItemRow& row : model.Rows()) names << row.sourcePath.mid(5).chopped(4);
  return names;
}

class ItemListModelTest : public ::testing::Test {
 protected:
  ItemListModel model;
  // The tester checks each signal and index the model emits. Fatal makes any violation abort the
  // test.
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// The recording path is not a column and is reached only through kEntryRole. Cells are read-only.
TEST_F(ItemListModelTest, ShowsFourColumnsAndKeepsTheRecordingApart) {
  model.AddRow(Row("3", "b"));
  const QStringList headers = {"小题数", "源路径", "题型", "难度"};
  ASSERT_EQ(model.columnCount(), headers.size());
  for (int column = 0; column < headers.size(); ++column)
    EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), headers[column]);
  const QStringList cells = {"3", "/src/b.pkg", "长对话", "自定义"};
  for (int column = 0; column < cells.size(); ++column)
    EXPECT_EQ(model.index(0, column).data().toString(), cells[column]);
  EXPECT_EQ(model.index(0, 0).data(ItemListModel::kEntryRole).toString(), "/unpack/b.wav");
  EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
}

// Turning sorting on reorders the rows at once by caption, keeping equal captions in their earlier
// order. AddRow then returns the index it inserted at, after rows with the same caption: e with
// "2" lands at 3 behind c, and f with "1" at 2 behind d. Turning sorting off keeps the order and
// appends new rows.
TEST_F(ItemListModelTest, SortingModeSortsNowAndPlacesLaterRows) {
  model.AddRow(Row("3", "a"));
  model.AddRow(Row("1", "b"));
  model.AddRow(Row("2", "c"));
  model.AddRow(Row("1", "d"));
  EXPECT_EQ(Names(model), QStringList({"a", "b", "c", "d"}));  // off: in the order taken

  model.SetSorted(true);
  EXPECT_EQ(Names(model), QStringList({"b", "d", "c", "a"}));  // stable among equal captions
  EXPECT_EQ(model.AddRow(Row("2", "e")), 3);                   // after the other "2"
  EXPECT_EQ(model.AddRow(Row("1", "f")), 2);
  EXPECT_EQ(Names(model), QStringList({"b", "d", "f", "c", "e", "a"}));

  model.SetSorted(false);
  model.AddRow(Row("1", "g"));
  EXPECT_EQ(Names(model).last(), "g");
  EXPECT_EQ(Names(model).first(), "b");
}

// a, selected on row 0, ends on row 1 after sorting, and the selection moves with it.
TEST_F(ItemListModelTest, SortingKeepsAViewsSelectionOnItsItem) {
  model.AddRow(Row("3", "a"));
  model.AddRow(Row("1", "b"));
  QItemSelectionModel selection(&model);
  selection.setCurrentIndex(model.index(0, 0),
                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  model.SetSorted(true);
  ASSERT_EQ(selection.selectedRows().size(), 1);
  EXPECT_EQ(selection.selectedRows().first().row(), 1);
  EXPECT_EQ(model.Row(1).sourcePath, "/src/a.pkg");
}

// SwapRows(1, 2), RemoveRow(5) and RemoveRow(-1) name rows out of range and leave the list as it
// is.
TEST_F(ItemListModelTest, SwapRemoveAndClearIgnoreRowsOutOfRange) {
  model.AddRow(Row("1", "a"));
  model.AddRow(Row("2", "b"));
  model.SwapRows(0, 1);
  EXPECT_EQ(Names(model), QStringList({"b", "a"}));
  model.SwapRows(1, 2);
  model.RemoveRow(5);
  model.RemoveRow(-1);
  EXPECT_EQ(Names(model), QStringList({"b", "a"}));
  model.RemoveRow(0);
  EXPECT_EQ(Names(model), QStringList({"a"}));
  model.Clear();
  EXPECT_EQ(model.rowCount(), 0);
}

}  // namespace
}  // namespace listentest

// Reading single values out of a bulk result whose entries came from the server.
#include "pelloq/bulk_result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace pelloq {
namespace {

TEST(BulkResult, RefusesCountsThatCannotBeSetUp) {
  for (const int32_t recordNum : {0, -1, INT32_MIN, BulkResult::kMaxRecordsPerRead + 1,
                                  INT32_MAX / BulkResult::kBytesPerRecord + 1, INT32_MAX})
    EXPECT_FALSE(BulkResult::Create(recordNum, 1)) << recordNum;
  EXPECT_FALSE(BulkResult::Create(1, 0));
  EXPECT_FALSE(BulkResult::Create(1, -1));
  const std::unique_ptr<BulkResult> result = BulkResult::Create(3, 2);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->RecordNum(), 3);
}

TEST(BulkResult, BuffersAreSizedByRecordsAndFields) {
  const std::unique_ptr<BulkResult> result = BulkResult::Create(3, 4);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->Data().size(), 3u * 10240);
  EXPECT_EQ(result->Entries().size(), 12u);
}

TEST(BulkResult, AReusedAreaHoldsNothingOfEarlierReplies) {
  // A reply of `length` bytes, then a reply of two bytes into the same area, whose entry claims
  // 1000 bytes from where the first reply's bytes were. Lengths around the 4 KB blocks whose
  // marker bytes tell how far a reply wrote.
  for (const size_t length :
       {size_t{1}, size_t{4087}, size_t{4088}, size_t{4096}, size_t{6000}, size_t{8184},
        size_t{8192}, size_t{8200}, size_t{30000}, size_t{3 * 10240}}) {
    SCOPED_TRACE(length);
    std::unique_ptr<BulkResult> first = BulkResult::Create(3, 1);
    ASSERT_TRUE(first);
    std::memset(first->Data().data(), 'L', length);
    first->Entries()[0] = {0, 5};
    first->SetReturnedRecords(1);
    EXPECT_EQ(first->FieldValue(0, 0), std::string(std::min<size_t>(length, 5), 'L'));

    const char* const area = first->Data().data();
    std::unique_ptr<BulkResult> second = BulkResult::Create(3, 1, std::move(first));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Data().data(), area) << "the area is reused";
    std::memcpy(second->Data().data(), "ab", 2);
    const auto from = static_cast<int32_t>(length > 500 ? length - 500 : 0);
    second->Entries()[0] = {from, 1000};
    second->SetReturnedRecords(1);
    EXPECT_EQ(second->FieldValue(0, 0), from == 0 ? "ab" : "");
    const std::span<const char> data = second->Data();
    EXPECT_EQ(std::count(data.begin() + 2, data.end(), '\0'), std::ssize(data) - 2)
        << "every byte the second reply did not write is zero, markers included";
  }
}

TEST(BulkResult, AnAreaOfAnotherSizeIsNotReused) {
  std::unique_ptr<BulkResult> first = BulkResult::Create(3, 1);
  ASSERT_TRUE(first);
  std::memset(first->Data().data(), 'L', first->Data().size());
  first->SetReturnedRecords(0);
  std::unique_ptr<BulkResult> second = BulkResult::Create(2, 1, std::move(first));
  ASSERT_TRUE(second);
  second->SetReturnedRecords(0);
  const std::span<const char> data = second->Data();
  EXPECT_EQ(std::count(data.begin(), data.end(), '\0'), std::ssize(data));
}

class BulkResultValues : public ::testing::Test {
 protected:
  // Two fields of two records; values placed by hand so every entry can be made to lie.
  BulkResultValues() : m_result(BulkResult::Create(2, 2)) {
    Place(0, 0, 0, "  hello  ");
    Place(0, 1, 100, "world");
    Place(1, 0, 200, std::string(1023, 'x'));
    Place(1, 1, 2000, std::string(1024, 'y'));
    m_result->SetReturnedRecords(2);
  }
  void Place(int row, int column, int32_t offset, const std::string& value) {
    std::memcpy(m_result->Data().data() + offset, value.data(), value.size());
    m_result->Entries()[size_t(row) * 2 + size_t(column)] = {offset,
                                                             static_cast<int32_t>(value.size())};
  }
  FieldEntry& Entry(int row, int column) {
    return m_result->Entries()[size_t(row) * 2 + size_t(column)];
  }

  const std::unique_ptr<BulkResult> m_result;
};

TEST_F(BulkResultValues, ValuesAreTrimmedAndCutAt1024Bytes) {
  EXPECT_EQ(m_result->FieldValue(0, 0), "hello");
  EXPECT_EQ(m_result->FieldValue(1, 0), "world");
  EXPECT_EQ(m_result->FieldValue(0, 1), std::string(1023, 'x'));
  EXPECT_EQ(m_result->FieldValue(1, 1), "");
}

TEST_F(BulkResultValues, OutsideTheReadGivesEmptyText) {
  for (const auto& [column, row] :
       {std::pair{2, 0}, {-1, 0}, {0, 2}, {0, -1}, {INT32_MAX, INT32_MAX}})
    EXPECT_EQ(m_result->FieldValue(column, row), "") << column << "," << row;
  m_result->SetReturnedRecords(1);
  EXPECT_EQ(m_result->FieldValue(0, 1), "");
  EXPECT_EQ(m_result->FieldValue(0, 0), "hello");
  m_result->SetReturnedRecords(-12);
  EXPECT_EQ(m_result->FieldValue(0, 0), "");
  m_result->SetReturnedRecords(99);  // more than asked for: only those asked for are read
  EXPECT_EQ(m_result->FieldValue(1, 1), "");
  EXPECT_EQ(m_result->FieldValue(0, 2), "");
}

TEST_F(BulkResultValues, LyingEntriesNeverReadOutsideTheData) {
  const size_t dataSize = m_result->Data().size();
  Entry(0, 0) = {-1, 5};
  EXPECT_EQ(m_result->FieldValue(0, 0), "");
  Entry(0, 0) = {0, -5};
  EXPECT_EQ(m_result->FieldValue(0, 0), "");
  Entry(0, 0) = {static_cast<int32_t>(dataSize), 1};
  EXPECT_EQ(m_result->FieldValue(0, 0), "");
  Entry(0, 0) = {INT32_MAX, 1023};
  EXPECT_EQ(m_result->FieldValue(0, 0), "");
  // A value that runs past the end is cut there.
  std::memcpy(m_result->Data().data() + dataSize - 3, "end", 3);
  Entry(0, 0) = {static_cast<int32_t>(dataSize - 3), 1000};
  EXPECT_EQ(m_result->FieldValue(0, 0), "end");
  // A zero byte inside a value ends it.
  std::memcpy(m_result->Data().data() + 100, "wo\0ld", 5);
  EXPECT_EQ(m_result->FieldValue(1, 0), "wo");
}

}  // namespace
}  // namespace pelloq

// Test helpers: a fixture that fails a test which leaves objects of the layer alive.
#pragma once

#include <gtest/gtest.h>

#include "platform/com/com_object.h"

namespace platform::com::test {

// Every object of the test must be gone when it ends: a leaked reference keeps one alive.
class ComTest : public ::testing::Test {
 protected:
  void SetUp() override { m_objectsBefore = LiveObjectCount(); }
  void TearDown() override { EXPECT_EQ(LiveObjectCount(), m_objectsBefore) << "objects leaked"; }

 private:
  LONG m_objectsBefore = 0;
};

}  // namespace platform::com::test

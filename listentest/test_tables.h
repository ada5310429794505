// The test tables: what the switch to the test hands to the timed test and the answer display.
#pragma once

#include <QString>

#include <array>

namespace listentest {

// The tables hold this many items; a paper with more rows cannot be tested.
inline constexpr int kTestTableSize = 51;

struct TestTables {
  std::array<QString, kTestTableSize> audio;          // the recording of item i
  std::array<QString, kTestTableSize> questionCount;  // "1" to "9"
  std::array<QString, kTestTableSize> questionText;   // the question text file of item i
  std::array<QString, kTestTableSize> answerKey;      // the answer key file of item i
  int lastIndex = -1;                                 // the number of items minus 1

  int ItemCount() const { return lastIndex + 1; }
};

}  // namespace listentest

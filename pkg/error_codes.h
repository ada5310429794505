// Error codes and their constant English messages.
#pragma once

#include <cstdint>

namespace pkg {

enum ErrorCode : int32_t {
  kErrNone = 0,
  kErrNoFile = 1,
  kErrOpenFile = 2,
  kErrNotPackage = 3,
  kErrNoMemory = 4,
  kErrVersion = 5,
  kErrPath = 6,
  kErrMakeDir = 7,
  kErrNullHandle = 8,
  kErrReadFile = 9,
  kErrWriteFile = 10,
  kErrAccess = 11,
};

// The message of code; "Not this error msg!" for codes outside 0-11.
const char* ErrorMessage(int32_t code);

}  // namespace pkg

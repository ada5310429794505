// The message table of the error codes. The texts are part of the library's contract.
#include "pkg/error_codes.h"

#include <cstddef>
#include <iterator>

namespace pkg {

namespace {

constexpr const char* kMessages[] = {
    /* 0 kErrNone       */ "No Error.",
    /* 1 kErrNoFile     */ "No This File!",
    /* 2 kErrOpenFile   */ "Open File Error!",
    /* 3 kErrNotPackage */ "Not a PKG File or File Error!",
    /* 4 kErrNoMemory   */ "Alloc Memory Failed!",
    /* 5 kErrVersion    */ "Not Support This Version!",
    /* 6 kErrPath       */ "Path is Wrong!",
    /* 7 kErrMakeDir    */ "Could not Create Directory!",
    /* 8 kErrNullHandle */ "Handle is Null!",
    /* 9 kErrReadFile   */ "Read File Error!",
    /* 10 kErrWriteFile */ "Write File Error!",
    /* 11 kErrAccess    */ "Access is Deny!",
};
constexpr const char* kUnknownMessage = "Not this error msg!";
static_assert(std::size(kMessages) == kErrAccess + 1);

}  // namespace

const char* ErrorMessage(int32_t code) {
  const auto index = static_cast<uint32_t>(code);  // negative codes fall outside the table too
  return index < std::size(kMessages) ? kMessages[index] : kUnknownMessage;
}

}  // namespace pkg

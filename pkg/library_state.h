// The package library's process-wide state: the last error, the log switch and the package being
// built. The library is called from one thread at a time, so nothing here is locked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

namespace pkg {

class PackageWriter;

struct LibraryState {
  LibraryState();
  ~LibraryState();

  int32_t lastError = 0;  // first error recorded since the last clearing
  int32_t logLevel = 0;   // 0: log off
  // The package opened by PKG_BuildPack or PKG_OpenPack; its address is the caller's handle.
  std::unique_ptr<PackageWriter> building;
  int32_t writeMode = 0;    // 2 lets PKG_AddToPack run without code 11
  int32_t fileCounter = 0;  // members added since the last start; numbers the description's files
  std::filesystem::path descriptionPath;  // <temporary folder>/pkg.spn of the last folder build
};

LibraryState& State();

// Records code unless a code is already recorded: the first error of a call sticks.
void SetError(int32_t code);
// Forgets the last error; called when an operation starts.
void ClearError();

}  // namespace pkg

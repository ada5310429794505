// The C exports: argument checks, the package being built, and no exception past the boundary.
// Raw C pointers end here; everything behind takes paths, strings and references.
#include <new>
#include <string>
#include <string_view>

#include "pkg/batch_list.h"
#include "pkg/debug_log.h"
#include "pkg/error_codes.h"
#include "pkg/folder_packer.h"
#include "pkg/library_state.h"
#include "pkg/package_writer.h"
#include "pkg/pkg.h"
#include "pkg/unpack.h"
#include "platform/core/host_path.h"
#include "platform/core/member_name.h"

namespace pkg {
namespace {

// BuildPack and the reopening of an existing package set this write mode. A new package created by
// OpenPack keeps the caller's flags as its mode, so it holds mode 2 only when flags is 2.
constexpr int32_t kWriteModeAdd = 2;
constexpr std::string_view kOpenOperation = "PKG_OpenPack";
constexpr std::string_view kCloseOperation = "PKG_ClosePack";
// When this bit of flags is set, OpenPack fails with code 1 for a missing package instead of
// creating one.
constexpr int32_t kOpenMustExist = 1;

// Runs body; an exception becomes code 4 (the only one the library's code throws is bad_alloc).
template <typename Result, typename Body>
Result Guarded(Result onFailure, Body body) noexcept {
  // The function is noexcept, so an exception must not leave it. Every exception is caught here
  // and turned into the failure value.
  try {
    return body();
  } catch (...) {
    SetError(kErrNoMemory);
    return onFailure;
  }
}

// The package being built, when handle is its handle.
PackageWriter* BuildingPackage(void* handle) {
  PackageWriter* building = State().building.get();
  // Only one package is built at a time. Any other handle, including one from a package already
  // closed, yields null.
  return handle != nullptr && handle == building ? building : nullptr;
}

// A caller's path as the library's host path.
std::string Host(const char* path) { return platform::CallerPathToHost(path); }
std::filesystem::path HostPath(const char* path) { return platform::HostPath(Host(path)); }

// A package left open by its caller is finished before another one starts, so its members are
// kept and never mixed into the next package's directory.
void FinishOpenPackage() {
  LibraryState& state = State();
  if (state.building) {
    state.building->Finish();
    state.building.reset();
  }
}

void* StartPackage(std::unique_ptr<PackageWriter> writer, int32_t writeMode) {
  LibraryState& state = State();
  state.building = std::move(writer);
  state.writeMode = writeMode;
  // The handle given to the caller is the writer's own address, which BuildingPackage compares
  // against.
  return state.building.get();
}

}  // namespace
}  // namespace pkg

using namespace pkg;

extern "C" {

PKG_API unsigned char PKG_CALL PKG_UnPack(const char* pkgPath, const char* destFolder,
                                          int32_t skipRemoved) {
  return Guarded<unsigned char>(0, [&] {
    ClearError();
    // Fail always returns false, so this branch logs the failure and returns 0.
    if (pkgPath == nullptr || destFolder == nullptr)
      return Fail(kUnPackOperation, kErrNoFile) ? 1 : 0;
    // Only the low byte of skipRemoved counts, so 0x100 means false.
    return UnpackAll(HostPath(pkgPath), HostPath(destFolder), (skipRemoved & 0xFF) != 0) ? 1 : 0;
  });
}

PKG_API unsigned char PKG_CALL PKG_UnPackFile(const char* pkgPath, const char* memberName,
                                              const char* destFolder) {
  return Guarded<unsigned char>(0, [&] {
    ClearError();
    if (pkgPath == nullptr || memberName == nullptr || destFolder == nullptr)
      return Fail(kUnPackFileOperation, kErrNoFile) ? 1 : 0;
    return UnpackOne(HostPath(pkgPath), memberName, HostPath(destFolder)) ? 1 : 0;
  });
}

PKG_API void* PKG_CALL PKG_BuildPack(const char* pkgPath) {
  return Guarded<void*>(nullptr, [&]() -> void* {
    State().fileCounter = 0;
    ClearError();
    // Finishing any package still open comes before the new writer replaces it in the state.
    FinishOpenPackage();
    std::unique_ptr<PackageWriter> writer =
        pkgPath != nullptr ? PackageWriter::Create(Host(pkgPath)) : nullptr;
    if (!writer) {
      Fail("PKG_BuildPack", kErrOpenFile, pkgPath != nullptr ? pkgPath : "");
      return nullptr;
    }
    return StartPackage(std::move(writer), kWriteModeAdd);
  });
}

PKG_API void* PKG_CALL PKG_OpenPack(const char* pkgPath, int32_t flags) {
  return Guarded<void*>(nullptr, [&]() -> void* {
    State().fileCounter = 0;
    ClearError();
    FinishOpenPackage();
    const auto fail = [&](int32_t code) -> void* {
      Fail(kOpenOperation, code, pkgPath != nullptr ? pkgPath : "");
      return nullptr;
    };
    if (pkgPath == nullptr) return fail(kErrNoFile);
    const std::string path = Host(pkgPath);
    if (!PathExists(path)) {
      // With flags 1, a missing package fails with code 1. With flags 0, a new package is created
      // at that path instead.
      if ((flags & kOpenMustExist) != 0) return fail(kErrNoFile);
      std::unique_ptr<PackageWriter> writer = PackageWriter::Create(path);
      if (!writer) return fail(kErrOpenFile);
      return StartPackage(std::move(writer), flags);
    }
    std::unique_ptr<PackageWriter> writer;
    int32_t major = 0;
    int32_t minor = 0;
    // An existing package is always reopened for adding. An older layout logs its version as
    // "major.minor", for example "1.0".
    switch (PackageWriter::OpenExisting(path, writer, major, minor)) {
      case PackageWriter::Reopen::kOk:
        return StartPackage(std::move(writer), kWriteModeAdd);
      case PackageWriter::Reopen::kCannotOpen:
        return fail(kErrOpenFile);
      case PackageWriter::Reopen::kNotPackage:
        return fail(kErrNotPackage);
      case PackageWriter::Reopen::kOldLayout:
        Fail(kOpenOperation, kErrVersion, std::to_string(major) + '.' + std::to_string(minor));
        return nullptr;
    }
    // This line is reached only if OpenExisting returns a value outside the four cases above.
    return nullptr;
  });
}

PKG_API unsigned char PKG_CALL PKG_AddToPack(void* handle, const char* sourcePath,
                                             int32_t nameStart) {
  return Guarded<unsigned char>(0, [&]() -> unsigned char {
    ClearError();
    LibraryState& state = State();
    if (state.writeMode != kWriteModeAdd) Fail("PKG_AddToPack", kErrAccess);
    // An unknown or stale handle is refused like a null one.
    PackageWriter* writer = BuildingPackage(handle);
    if (writer == nullptr || sourcePath == nullptr)
      return Fail(kAddOperation, kErrNullHandle) ? 1 : 0;
    // AddPackageMember records and logs its own failures. The counter rises only for a member that
    // was added.
    if (!AddPackageMember(*writer, Host(sourcePath), nameStart)) return 0;
    ++state.fileCounter;
    return 1;
  });
}

PKG_API unsigned char PKG_CALL PKG_ClosePack(void* handle, int32_t /*reserved*/) {
  return Guarded<unsigned char>(0, [&]() -> unsigned char {
    ClearError();
    LibraryState& state = State();
    PackageWriter* writer = BuildingPackage(handle);
    if (writer == nullptr) return Fail(kCloseOperation, kErrNullHandle) ? 1 : 0;
    // Finish runs before the writer is released. The release happens either way, so a failed close
    // still ends the package and frees the handle.
    const bool finished = writer->Finish();
    state.building.reset();
    // A finished package returns 1. Otherwise code 10 is logged and the call returns 0.
    return finished || Fail(kCloseOperation, kErrWriteFile) ? 1 : 0;
  });
}

PKG_API unsigned char PKG_CALL PKG_RemoveFile(int32_t /*a*/, int32_t /*b*/) { return 0; }

PKG_API unsigned char PKG_CALL PKG_SinglePack(const char* sourcePath, const char* pkgPath) {
  return Guarded<unsigned char>(0, [&] {
    // Null paths return 0 with nothing logged.
    if (sourcePath == nullptr || pkgPath == nullptr) return 0;
    return SinglePack(Host(sourcePath), Host(pkgPath)) ? 1 : 0;
  });
}

PKG_API unsigned char PKG_CALL PKG_BatPack(const char* listPath, int32_t relativeNames) {
  return Guarded<unsigned char>(0, [&] {
    ClearError();
    if (listPath == nullptr) return Fail(kBatPackOperation, kErrNoFile, "") ? 1 : 0;
    // Only the low byte of relativeNames is tested.
    return BatchPack(Host(listPath), (relativeNames & 0xFF) != 0) ? 1 : 0;
  });
}

// This is the code recorded during the most recent call, since the exports clear the error when
// they start.
PKG_API int32_t PKG_CALL PKG_GetLastErrorCode(void) { return State().lastError; }

PKG_API const char* PKG_CALL PKG_GetLastErrorMsg(void) { return ErrorMessage(State().lastError); }

PKG_API int32_t PKG_CALL PKG_SetLogLevel(int32_t level) {
  // Any nonzero level turns WriteLog on. The call returns the level it stored.
  State().logLevel = level;
  return level;
}

}  // extern "C"

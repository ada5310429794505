// POSIX file calls over the wide Win32 and CRT calls. Every file is opened in binary mode; a
// folder descriptor is a CRT descriptor on NUL that stands for the folder's path.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#include "platform/win32/wide_text.h"

namespace {

// Folder descriptors and the folders they stand for.
struct FolderTable {
  // Guards every read and write of paths, so lookups, inserts and erases from different threads
  // never overlap.
  std::mutex lock;
  // Maps each live folder descriptor to the folder's wide path; a descriptor absent here is an
  // ordinary file or other CRT descriptor.
  std::map<int, std::wstring> paths;
};

// The table is a function-local static, so it is built on first use.
FolderTable& Folders() {
  static FolderTable table;
  return table;
}

// Copies the path out under the lock, so the caller can use it after the lock is released; false
// means fd is not a folder descriptor.
bool FolderOf(int fd, std::wstring& path) {
  FolderTable& table = Folders();
  const std::lock_guard<std::mutex> hold(table.lock);
  const auto found = table.paths.find(fd);
  if (found == table.paths.end()) return false;
  path = found->second;
  return true;
}

// Returns -1 so callers can write "return SetErrno(X)"; bool callers use the comma form
// "SetErrno(X), false".
int SetErrno(int code) {
  errno = code;
  return -1;
}

// errno for the last Win32 error.
int FailFromLastError() {
  // Any code not listed falls through to EIO, so callers see a generic I/O failure rather than an
  // unmapped value.
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return SetErrno(ENOENT);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return SetErrno(EEXIST);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return SetErrno(EACCES);
    case ERROR_DIR_NOT_EMPTY:
      return SetErrno(ENOTEMPTY);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return SetErrno(ENOMEM);
    default:
      return SetErrno(EIO);
  }
}

// The wide path of name relative to the folder descriptor dirFd (AT_FDCWD: as given).
bool ResolveAt(int dirFd, const char* name, std::wstring& path) {
  // When Widen yields nothing the name cannot be converted, and the call fails with EILSEQ before
  // touching the file system.
  const std::optional<std::wstring> wide = platform::win32::Widen(name);
  if (!wide) return SetErrno(EILSEQ), false;
  if (dirFd == AT_FDCWD) {
    path = *wide;
    return true;
  }
  // With a folder descriptor whose path is C:\data and name a.txt, the result is C:\data\a.txt; an
  // fd not in the folder table gives EBADF.
  if (!FolderOf(dirFd, path)) return SetErrno(EBADF), false;
  path += L'\\';
  path += *wide;
  return true;
}

// Opens a file as open(2) does. Others may rename or remove it while it is open, as POSIX
// allows, so a file written under a temporary name can be renamed over its target before closing.
int OpenFile(const std::wstring& path, int flags) {
  // Keeps only the access bits, so create, truncate and append flags do not disturb the choice of
  // rights below.
  const int access = flags & (O_RDONLY | O_WRONLY | O_RDWR);
  const DWORD rights = access == O_RDWR     ? GENERIC_READ | GENERIC_WRITE
                       : access == O_WRONLY ? GENERIC_WRITE
                                            : GENERIC_READ;
  // O_CREAT with O_EXCL gives CREATE_NEW, so an existing file fails with EEXIST, which the
  // temporary-file helpers rely on; O_CREAT alone gives OPEN_ALWAYS, O_CREAT with O_TRUNC gives
  // CREATE_ALWAYS, O_TRUNC alone gives TRUNCATE_EXISTING, and neither gives OPEN_EXISTING.
  DWORD disposition = OPEN_EXISTING;
  if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) {
    disposition = CREATE_NEW;
  } else if ((flags & O_CREAT) != 0) {
    disposition = (flags & O_TRUNC) != 0 ? CREATE_ALWAYS : OPEN_ALWAYS;
  } else if ((flags & O_TRUNC) != 0) {
    disposition = TRUNCATE_EXISTING;
  }
  HANDLE handle =
      CreateFileW(path.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailFromLastError();
  BY_HANDLE_FILE_INFORMATION data;
  // If the opened handle is a folder it is closed and EISDIR returned, as open(2) does; if the
  // query itself fails, the open goes ahead.
  if (GetFileInformationByHandle(handle, &data) &&
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(handle);
    return SetErrno(EISDIR);
  }
  // _O_APPEND makes CRT writes go to the end of the file, and _O_RDONLY marks a read-only
  // descriptor.
  const int crtFlags = (flags & O_APPEND ? _O_APPEND : 0) | (access == O_RDONLY ? _O_RDONLY : 0);
  // On success the CRT descriptor owns the handle and closing the descriptor closes it; on failure
  // nothing owns it, so it is closed here.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), crtFlags);
  if (fd < 0) CloseHandle(handle);
  return fd;
}

int OpenWide(const std::wstring& path, int flags) {
  // Attributes are read without following a link, so a reparse point reports its own attributes; a
  // missing path gives INVALID_FILE_ATTRIBUTES and is not treated as a link.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  const bool isLink =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (isLink && (flags & O_NOFOLLOW) != 0) return SetErrno(ELOOP);
  if ((flags & O_DIRECTORY) != 0) {
    if (attributes == INVALID_FILE_ATTRIBUTES) return FailFromLastError();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return SetErrno(ENOTDIR);
    // The descriptor only reserves a unique number while it stays open; the folder it stands for
    // is kept in the table, and the *at calls resolve names against that path.
    const int fd = _wopen(L"NUL", _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return -1;
    FolderTable& table = Folders();
    const std::lock_guard<std::mutex> hold(table.lock);
    table.paths[fd] = path;
    return fd;
  }
  return OpenFile(path, flags);
}

// FILETIME counts 100 ns ticks since 1601, so subtracting the epoch and dividing by 10,000,000
// gives Unix seconds: the epoch plus 10,000,000 ticks is 1. Anything before 1970 becomes 0.
int64_t FromFileTime(const FILETIME& time) {
  const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  constexpr uint64_t kUnixEpoch = 116444736000000000ULL;  // 1970-01-01 in 100 ns ticks
  return ticks < kUnixEpoch ? 0 : static_cast<int64_t>((ticks - kUnixEpoch) / 10000000ULL);
}

int StatHandle(HANDLE handle, struct qelda_stat* info) {
  BY_HANDLE_FILE_INFORMATION data;
  if (!GetFileInformationByHandle(handle, &data)) return FailFromLastError();
  *info = {};
  const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Modes are fixed rather than read from the file: 0755 for folders, 0644 for everything else.
  info->st_mode = isFolder ? (_S_IFDIR | 0755) : (_S_IFREG | 0644);
  // Character devices such as NUL or a console report FILE_TYPE_CHAR and are marked _S_IFCHR.
  if (GetFileType(handle) == FILE_TYPE_CHAR) info->st_mode = _S_IFCHR | 0644;
  info->st_size =
      static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  // The volume serial and file index together play the part of st_dev and st_ino, so two paths to
  // the same file compare equal.
  info->st_dev = data.dwVolumeSerialNumber;
  info->st_ino = (static_cast<uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
  info->st_mtime = FromFileTime(data.ftLastWriteTime);
  return 0;
}

int StatWide(const std::wstring& path, struct qelda_stat* info, bool followLinks) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailFromLastError();
  // The attributes describe the link itself, so a reparse point is detected even when the stat
  // follows it.
  const bool isLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;  // folders open only with this
  if (isLink && !followLinks) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  // Access 0 opens only for metadata, so files the caller cannot read can still be examined.
  HANDLE handle =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailFromLastError();
  const int result = StatHandle(handle, info);
  CloseHandle(handle);
  // For lstat of a link the handle described the link itself, so its mode is replaced with a
  // symbolic link mode.
  if (result == 0 && isLink && !followLinks) info->st_mode = qelda_S_IFLNK | 0777;
  return result;
}

int MakeFolder(const std::wstring& path) {
  // Failures go through FailFromLastError, so an existing folder gives EEXIST and a missing parent
  // gives ENOENT.
  return CreateDirectoryW(path.c_str(), nullptr) ? 0 : FailFromLastError();
}

int RemoveFile(const std::wstring& path) {
  return DeleteFileW(path.c_str()) ? 0 : FailFromLastError();
}

int RenameWide(const std::wstring& from, const std::wstring& to) {
  // rename(2) replaces what stands at the target; MoveFileEx does so only when asked.
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : FailFromLastError();
}

// pread(2) and pwrite(2) leave the descriptor's position alone; ReadFile and WriteFile at an
// offset move it to the end of the transfer, so it is put back.
class KeptPosition {
 public:
  // Moving by zero from FILE_CURRENT reads the current position; if that fails, nothing is
  // restored later.
  explicit KeptPosition(HANDLE handle) : m_handle(handle) {
    m_isKept = SetFilePointerEx(handle, LARGE_INTEGER{}, &m_position, FILE_CURRENT) != 0;
  }
  ~KeptPosition() {
    // Runs on every return path of pread and pwrite, including failed transfers, because the
    // object lives on their stack.
    if (m_isKept) SetFilePointerEx(m_handle, m_position, nullptr, FILE_BEGIN);
  }
  KeptPosition(const KeptPosition&) = delete;
  KeptPosition& operator=(const KeptPosition&) = delete;

 private:
  HANDLE m_handle;
  LARGE_INTEGER m_position{};
  bool m_isKept = false;
};

// Replaces the trailing XXXXXX of pattern with letters until make(candidate) succeeds.
template <typename Make>
bool FillPattern(char* pattern, Make make) {
  const size_t length = std::strlen(pattern);
  // With tmpXXXXXX, length 9, positions 3 through 8 are replaced on each attempt; a pattern
  // shorter than six characters or not ending in six X gives EINVAL.
  if (length < 6 || std::string_view(pattern + length - 6) != "XXXXXX")
    return SetErrno(EINVAL), false;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 pick(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The 36 letters are indexed by pick() % 36.
    for (size_t i = length - 6; i < length; ++i) pattern[i] = kLetters[pick() % 36];
    if (make(pattern)) return true;
    // Only a name collision leads to another try; any other error stops at once with the errno
    // that make left. After 100 collisions the result is false with errno EEXIST.
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

// The Win32 search already holds the next entry in found, and hasFound says whether found is
// valid.
struct qelda_DIR {
  HANDLE search = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW found{};
  bool hasFound = false;
  // Reused on every readdir call, so each returned pointer is overwritten by the next call.
  qelda_dirent entry{};
};

int qelda_open(const char* path, int flags, int mode) {
  return qelda_openat(AT_FDCWD, path, flags, mode);
}

// The mode argument is not used.
int qelda_openat(int dirFd, const char* name, int flags, int) {
  std::wstring path;
  if (!ResolveAt(dirFd, name, path)) return -1;
  return OpenWide(path, flags);
}

int qelda_close(int fd) {
  // Sockets are not CRT descriptors, so they are closed through Winsock before the CRT path is
  // tried.
  if (platform::win32::CloseIfSocket(fd)) return 0;
  {
    FolderTable& table = Folders();
    const std::lock_guard<std::mutex> hold(table.lock);
    // The folder entry is erased before _close, so a number the CRT later reuses does not inherit
    // the old folder's path.
    table.paths.erase(fd);
  }
  return _close(fd);
}

int qelda_dup(int fd) {
  const int copy = _dup(fd);
  std::wstring path;
  // The copy gets the same folder path, so *at calls through it resolve as through the original.
  if (copy >= 0 && FolderOf(fd, path)) {
    FolderTable& table = Folders();
    const std::lock_guard<std::mutex> hold(table.lock);
    table.paths[copy] = path;
  }
  return copy;
}

int qelda_stat(const char* path, struct qelda_stat* info) {
  return qelda_fstatat(AT_FDCWD, path, info, 0);
}

int qelda_lstat(const char* path, struct qelda_stat* info) {
  return qelda_fstatat(AT_FDCWD, path, info, AT_SYMLINK_NOFOLLOW);
}

int qelda_fstat(int fd, struct qelda_stat* info) {
  std::wstring folder;
  // A folder descriptor is really open on NUL, so it is described through its folder's path
  // instead of its handle.
  if (FolderOf(fd, folder)) return StatWide(folder, info, true);
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return SetErrno(EBADF);
  return StatHandle(handle, info);
}

int qelda_fstatat(int dirFd, const char* name, struct qelda_stat* info, int flags) {
  std::wstring path;
  if (!ResolveAt(dirFd, name, path)) return -1;
  return StatWide(path, info, (flags & AT_SYMLINK_NOFOLLOW) == 0);
}

int qelda_mkdir(const char* path, int) { return qelda_mkdirat(AT_FDCWD, path, 0); }

int qelda_mkdirat(int dirFd, const char* name, int) {
  std::wstring path;
  if (!ResolveAt(dirFd, name, path)) return -1;
  return MakeFolder(path);
}

int qelda_unlink(const char* path) { return qelda_unlinkat(AT_FDCWD, path, 0); }

int qelda_unlinkat(int dirFd, const char* name, int) {
  std::wstring path;
  if (!ResolveAt(dirFd, name, path)) return -1;
  return RemoveFile(path);
}

int qelda_rename(const char* from, const char* to) {
  return qelda_renameat(AT_FDCWD, from, AT_FDCWD, to);
}

int qelda_renameat(int fromDir, const char* from, int toDir, const char* to) {
  std::wstring fromPath;
  std::wstring toPath;
  if (!ResolveAt(fromDir, from, fromPath) || !ResolveAt(toDir, to, toPath)) return -1;
  return RenameWide(fromPath, toPath);
}

int qelda_chmod(const char* path, int mode) {
  const std::optional<std::wstring> wide = platform::win32::Widen(path);
  if (!wide) return SetErrno(EILSEQ);
  // Only the owner write bit counts: 0644 leaves the file writable, 0444 makes it read-only.
  return _wchmod(wide->c_str(), (mode & 0200) ? _S_IREAD | _S_IWRITE : _S_IREAD);
}

ssize_t qelda_pread(int fd, void* into, size_t size, int64_t offset) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return SetErrno(EBADF);
  const KeptPosition kept(handle);
  OVERLAPPED at{};
  // The 64-bit offset is split into its low and high 32 bits for the OVERLAPPED structure.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  DWORD got = 0;
  // Requests are capped at 1 GiB so the count fits a DWORD; a larger request returns a short
  // count, and the caller reads again.
  const DWORD wanted = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  if (!ReadFile(handle, into, wanted, &got, &at))
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : FailFromLastError();
  return static_cast<ssize_t>(got);
}

ssize_t qelda_pwrite(int fd, const void* bytes, size_t size, int64_t offset) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return SetErrno(EBADF);
  const KeptPosition kept(handle);
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  DWORD put = 0;
  // The same 1 GiB cap as pread applies, so large writes may return a short count.
  const DWORD wanted = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  if (!WriteFile(handle, bytes, wanted, &put, &at)) return FailFromLastError();
  return static_cast<ssize_t>(put);
}

// _chsize_s returns 0 on success and an error code otherwise, which becomes -1.
int qelda_ftruncate(int fd, int64_t size) { return _chsize_s(fd, size) == 0 ? 0 : -1; }

int qelda_fsync(int fd) { return _commit(fd); }

char* qelda_mkdtemp(char* pattern) {
  const bool made =
      FillPattern(pattern, [](const char* candidate) { return qelda_mkdir(candidate, 0700) == 0; });
  return made ? pattern : nullptr;
}

int qelda_mkstemp(char* pattern) {
  int fd = -1;
  FillPattern(pattern, [&fd](const char* candidate) {
    // O_EXCL makes an existing name fail with EEXIST, which tells FillPattern to try another name;
    // if every attempt fails, fd is left at -1.
    fd = qelda_open(candidate, O_RDWR | O_CREAT | O_EXCL, 0600);
    return fd >= 0;
  });
  return fd;
}

qelda_DIR* qelda_opendir(const char* path) {
  const std::optional<std::wstring> wide = platform::win32::Widen(path);
  if (!wide) return SetErrno(EILSEQ), nullptr;
  auto listing = std::make_unique<qelda_DIR>();
  // The trailing \* pattern lists every entry of the folder, and FindFirstFileW already loads the
  // first one into found.
  listing->search = FindFirstFileW((*wide + L"\\*").c_str(), &listing->found);
  if (listing->search == INVALID_HANDLE_VALUE) return FailFromLastError(), nullptr;
  listing->hasFound = true;
  return listing.release();
}

qelda_dirent* qelda_readdir(qelda_DIR* listing) {
  while (listing->hasFound) {
    const std::optional<std::string> name = platform::win32::Narrow(listing->found.cFileName);
    // The next entry is fetched before the current name is returned, so found always holds the
    // entry not yet handed out.
    listing->hasFound = FindNextFileW(listing->search, &listing->found) != 0;
    // Names that do not narrow, or that need 1024 bytes or more with the terminator, are skipped
    // rather than cut short.
    if (!name || name->size() >= sizeof listing->entry.d_name) continue;
    std::memcpy(listing->entry.d_name, name->c_str(), name->size() + 1);
    return &listing->entry;
  }
  return nullptr;
}

int qelda_closedir(qelda_DIR* listing) {
  if (listing == nullptr) return SetErrno(EBADF);
  FindClose(listing->search);
  delete listing;
  return 0;
}

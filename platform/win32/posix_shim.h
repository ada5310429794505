// The POSIX calls our sources make, over Win32, for the Windows build. Force-included into every
// C++ source there. Paths are UTF-8 host paths, as on Linux: each call widens them and uses the
// wide Win32 or CRT call, so no name depends on the ANSI code page. A folder opened with
// O_DIRECTORY gets a descriptor that the *at calls resolve against. Names that the CRT already
// declares under other rules are renamed to ours after every system and standard header that
// could declare them has been read, so the renames reach our own code only.
#pragma once

#ifdef __cplusplus

#include <direct.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// The standard headers that declare names renamed below (rename, open, close, stat).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using qelda_ino_t = std::uint64_t;
using qelda_dev_t = std::uint32_t;

struct qelda_stat {
  unsigned st_mode;
  std::int64_t st_size;
  qelda_dev_t st_dev;  // the volume's serial number
  qelda_ino_t st_ino;  // the file index on that volume
  unsigned st_uid;
  std::int64_t st_mtime;
};

struct qelda_dirent {
  char d_name[1024];  // UTF-8
};
struct qelda_DIR;

inline constexpr unsigned qelda_S_IFLNK = 0xA000;

int qelda_open(const char* path, int flags, int mode = 0);
int qelda_openat(int dirFd, const char* name, int flags, int mode = 0);
int qelda_close(int fd);
int qelda_dup(int fd);
int qelda_stat(const char* path, struct qelda_stat* info);
int qelda_lstat(const char* path, struct qelda_stat* info);
int qelda_fstat(int fd, struct qelda_stat* info);
int qelda_fstatat(int dirFd, const char* name, struct qelda_stat* info, int flags);
int qelda_mkdir(const char* path, int mode);
int qelda_mkdirat(int dirFd, const char* name, int mode);
int qelda_unlink(const char* path);
int qelda_unlinkat(int dirFd, const char* name, int flags);
int qelda_rename(const char* from, const char* to);
int qelda_renameat(int fromDir, const char* from, int toDir, const char* to);
int qelda_chmod(const char* path, int mode);
ssize_t qelda_pread(int fd, void* into, size_t size, std::int64_t offset);
ssize_t qelda_pwrite(int fd, const void* bytes, size_t size, std::int64_t offset);
int qelda_ftruncate(int fd, std::int64_t size);
int qelda_fsync(int fd);
char* qelda_mkdtemp(char* pattern);
int qelda_mkstemp(char* pattern);
qelda_DIR* qelda_opendir(const char* path);
struct qelda_dirent* qelda_readdir(qelda_DIR* listing);
int qelda_closedir(qelda_DIR* listing);
inline unsigned getuid() { return 0; }

#define O_CLOEXEC 0
#define O_NOFOLLOW 0x100000
#define O_DIRECTORY 0x200000
#define O_NONBLOCK 0
#define AT_FDCWD (-100)
#define AT_SYMLINK_NOFOLLOW 0x100
#define S_IFLNK qelda_S_IFLNK
#define S_ISLNK(m) (((m)&0xF000) == qelda_S_IFLNK)

#define ino_t qelda_ino_t
#define dev_t qelda_dev_t
#define stat qelda_stat
#define lstat qelda_lstat
#define fstat qelda_fstat
#define fstatat qelda_fstatat
#define dirent qelda_dirent
#define DIR qelda_DIR
#define open(...) qelda_open(__VA_ARGS__)
#define openat qelda_openat
#define close(fd) qelda_close(fd)
#define dup(fd) qelda_dup(fd)
#define mkdir(...) qelda_mkdir(__VA_ARGS__)
#define mkdirat qelda_mkdirat
#define unlink(path) qelda_unlink(path)
#define unlinkat qelda_unlinkat
#define rename(from, to) qelda_rename(from, to)
#define renameat qelda_renameat
#define chmod(path, mode) qelda_chmod(path, mode)
#define pread qelda_pread
#define pwrite qelda_pwrite
#define ftruncate qelda_ftruncate
#define fsync qelda_fsync
#define mkdtemp qelda_mkdtemp
#define mkstemp qelda_mkstemp
#define opendir qelda_opendir
#define readdir qelda_readdir
#define closedir qelda_closedir

#endif  // __cplusplus

/* The package library: builds, extends and unpacks .pkg teaching-material packages.
 *
 * Conventions for every export:
 *  - Paths are zero-terminated host paths (UTF-8, '/' separators) owned by the caller. Inside a
 *    package, member names and the description file pkg.spn are kept in the ANSI code page with
 *    '\' separators; the library converts at the file-system boundary.
 *  - Truth results are one byte: 1 for success, 0 for failure. PKG_GetLastErrorCode() then tells
 *    the first error recorded during the call (codes 0-11, see PKG_GetLastErrorMsg).
 *  - Nothing is allocated for the caller, and no exception leaves the library.
 *  - The library keeps process-wide state (last error, log switch, the package being built) without
 *    locks: call it from one thread at a time.
 *  - Packages are outside input. The unpackers never read outside the package file, never write
 *    outside the destination folder, and never write through a symbolic link standing inside it.
 */
#ifndef PKG_PKG_H
#define PKG_PKG_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define PKG_CALL __stdcall
#else
#define PKG_CALL
#endif

#if defined(_WIN32)
#define PKG_API __declspec(dllexport)
#else
#define PKG_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes; their values never change. */
#define PKG_ERR_NONE 0        /* "No Error." */
#define PKG_ERR_NO_FILE 1     /* "No This File!" */
#define PKG_ERR_OPEN_FILE 2   /* "Open File Error!" */
#define PKG_ERR_NOT_PKG 3     /* "Not a PKG File or File Error!" */
#define PKG_ERR_NO_MEMORY 4   /* "Alloc Memory Failed!" */
#define PKG_ERR_VERSION 5     /* "Not Support This Version!" */
#define PKG_ERR_PATH 6        /* "Path is Wrong!" */
#define PKG_ERR_MAKE_DIR 7    /* "Could not Create Directory!" */
#define PKG_ERR_NULL_HANDLE 8 /* "Handle is Null!" */
#define PKG_ERR_READ_FILE 9   /* "Read File Error!" */
#define PKG_ERR_WRITE_FILE 10 /* "Write File Error!" */
#define PKG_ERR_ACCESS 11     /* "Access is Deny!" */

/* Unpacks every member of the package at pkgPath under destFolder: a member stored as \sub\a.htm
 * lands at destFolder/sub/a.htm, folders made as needed; existing files are replaced.
 * skipRemoved: only its low byte counts; non-zero leaves out members marked as removed.
 * Returns 1 when every member was written. Returns 0 with the last error set when an argument is
 * NULL (1), the package cannot be opened (2), is not a package or is damaged (3, also for a member
 * lying outside the file), memory runs out (4), its version is above 1.2 (5), a member's name would
 * leave destFolder, cannot be represented here or meets a symbolic link in destFolder (6; that
 * member is skipped), a folder cannot be made (7), a file cannot be created (2) or written (10), or
 * the package cannot be read any more while a member is copied (9: it shrank or the disk failed).
 * Members written before a failure stay on disk; the member being written is not left behind.
 * Memory use does not grow with the package: members are streamed from it to their files.
 * Warning: the package is untrusted input; every size and offset in it is checked. */
PKG_API unsigned char PKG_CALL PKG_UnPack(const char* pkgPath, const char* destFolder,
                                          int32_t skipRemoved);

/* Writes one member into destFolder, flat (its sub-folders inside the package are dropped): the
 * first member whose last name component begins with memberName, comparing ASCII letters without
 * regard to case ("pkg.spn" finds \pkg.spn). Removed marks are not consulted.
 * Returns 1 when the member was written. Returns 0 with code 1 for a NULL argument or when no
 * member was written (unless an earlier code of the call, such as 7 for a folder that cannot be
 * made, was recorded first), and the codes of PKG_UnPack for an unreadable or damaged package. */
PKG_API unsigned char PKG_CALL PKG_UnPackFile(const char* pkgPath, const char* memberName,
                                              const char* destFolder);

/* Starts the package file pkgPath and returns its handle for PKG_AddToPack and PKG_ClosePack.
 * The package is written beside pkgPath and takes its place at PKG_ClosePack, so an old file of
 * that name stays whole until then. A package still open from an earlier call is finished first.
 * Returns NULL with code 2 when the file cannot be created or written, or pkgPath is a folder.
 * The handle is the library's; never free it. */
PKG_API void* PKG_CALL PKG_BuildPack(const char* pkgPath);

/* Opens a package for adding members. flags bit 0: the file must already exist (else NULL, code 1).
 * An existing package keeps its members; new ones are appended after its old directory. A missing
 * file is created empty, and the write mode becomes flags: only flags 2 lets PKG_AddToPack run
 * without recording code 11. Returns NULL with code 2 (cannot open), 3 (not a package or damaged
 * directory) or 5 (a layout-1.1 package, which cannot be extended). */
PKG_API void* PKG_CALL PKG_OpenPack(const char* pkgPath, int32_t flags);

/* Adds the file sourcePath as a member. nameStart: -1 stores "\" and the file name; an index
 * (counted in bytes of the ANSI form of sourcePath, '/' read as '\') stores the path from there on,
 * so passing the length of a folder keeps the names below it. Pictures and sounds (TIF, GIF, JPG,
 * JPEG, MP3, SWF) are stored as they are, other files compressed.
 * Returns 1 when the member was added. Returns 0 with code 8 (NULL or unknown handle or path),
 * 2 (source cannot be opened), 4 (no memory, or a file over 2 GB), 6 (a stored name longer than 259
 * bytes or not representable in the ANSI code page) or 10 (the package cannot be written; the
 * package is left as it was). Code 11 is recorded, and the member still added, when the package
 * was opened with flags other than 2. */
PKG_API unsigned char PKG_CALL PKG_AddToPack(void* handle, const char* sourcePath,
                                             int32_t nameStart);

/* Writes the directory and trailer, closes the package and puts a new one in place of its path;
 * the handle is invalid afterwards. reserved is not used. Returns 0 with code 8 for a NULL or
 * unknown handle, 10 when the package cannot be finished: a new package is then dropped and the
 * old file of its name kept, a reopened one cut back to what it was before PKG_OpenPack. */
PKG_API unsigned char PKG_CALL PKG_ClosePack(void* handle, int32_t reserved);

/* Members cannot be removed: always returns 0 and changes nothing. */
PKG_API unsigned char PKG_CALL PKG_RemoveFile(int32_t a, int32_t b);

/* Packs one file into a new package with its description file pkg.spn, whose entry is the file's
 * name. Returns 0 without recording a code when sourcePath is not a regular file or has no '/';
 * 0 with code 2 when the package cannot be created, 10 when it cannot be written (no half-written
 * package is left behind). Does not clear the last error first: after success the code may be one
 * left by an earlier call, or one recorded for a member that could not be read. */
PKG_API unsigned char PKG_CALL PKG_SinglePack(const char* sourcePath, const char* pkgPath);

/* Builds one package per record of the list file listPath. A record is three lines (source file or
 * folder, package path, entry name) and an empty line; lines end with CR LF or LF and are shorter
 * than 1024 bytes. relativeNames (low byte): non-zero keeps the paths below a source folder,
 * zero stores file names only. Returns 0 with code 1 (no list file), 2 (cannot open it) or 4
 * (no memory); otherwise 1, also when a record failed: a record whose source is missing records
 * code 1 and the list goes on. */
PKG_API unsigned char PKG_CALL PKG_BatPack(const char* listPath, int32_t relativeNames);

/* The first error recorded during the last call that clears it (0 when none). */
PKG_API int32_t PKG_CALL PKG_GetLastErrorCode(void);

/* The constant English message of the last error; "Not this error msg!" for an unknown code.
 * The text is the library's: never free or change it. */
PKG_API const char* PKG_CALL PKG_GetLastErrorMsg(void);

/* 0 switches the diagnostic log off (the default), any other value on. While on, each failure
 * appends one line to the calling program's path + ".dbg". Returns level. */
PKG_API int32_t PKG_CALL PKG_SetLogLevel(int32_t level);

#ifdef __cplusplus
}
#endif

#endif /* PKG_PKG_H */

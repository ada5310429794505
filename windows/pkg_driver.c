/* Drives the package library as a foreign program does: loads it by file name, finds each call
 * by its undecorated name and calls through its own stdcall prototypes. Built for Windows
 * (LoadLibrary) and for Linux (dlopen) from this one source, so both libraries get the same calls.
 *
 *   pkg_driver LIBRARY pack PACKAGE ROOT MEMBER...   members stored below ROOT
 *   pkg_driver LIBRARY unpack PACKAGE FOLDER
 *   pkg_driver LIBRARY time FILE ROUNDS              packs FILE and unpacks it ROUNDS times
 * Paths are in the ANSI code page on Windows, as Windows programs pass them. Exit 0 on success. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#ifdef _WIN32
#include <windows.h>
#define CALL __stdcall
#define SEPARATOR "\\"
#else
#include <dlfcn.h>
#define CALL
#define SEPARATOR "/"
#endif

typedef void*(CALL* BuildPackFn)(const char*);
typedef unsigned char(CALL* AddToPackFn)(void*, const char*, int32_t);
typedef unsigned char(CALL* ClosePackFn)(void*, int32_t);
typedef unsigned char(CALL* UnPackFn)(const char*, const char*, int32_t);
typedef int32_t(CALL* LastCodeFn)(void);
typedef const char*(CALL* LastMessageFn)(void);

static void* library;

static void* Find(const char* name) {
#ifdef _WIN32
  void* found = (void*)GetProcAddress((HMODULE)library, name);
#else
  void* found = dlsym(library, name);
#endif
  if (found == NULL) {
    fprintf(stderr, "no export %s\n", name);
    exit(2);
  }
  return found;
}

static int Failed(const char* what) {
  LastCodeFn code = (LastCodeFn)Find("PKG_GetLastErrorCode");
  LastMessageFn message = (LastMessageFn)Find("PKG_GetLastErrorMsg");
  fprintf(stderr, "%s failed: %d %s\n", what, (int)code(), message());
  return 1;
}

static int Pack(const char* package, const char* root, char** members, int count) {
  BuildPackFn build = (BuildPackFn)Find("PKG_BuildPack");
  AddToPackFn add = (AddToPackFn)Find("PKG_AddToPack");
  ClosePackFn close = (ClosePackFn)Find("PKG_ClosePack");
  void* handle = build(package);
  if (handle == NULL) return Failed("PKG_BuildPack");
  for (int i = 0; i < count; ++i) {
    char path[4096];
    snprintf(path, sizeof path, "%s%s%s", root, SEPARATOR, members[i]);
    if (add(handle, path, (int32_t)strlen(root) + 1) != 1) return Failed("PKG_AddToPack");
  }
  return close(handle, 0) == 1 ? 0 : Failed("PKG_ClosePack");
}

static int Unpack(const char* package, const char* folder) {
  UnPackFn unpack = (UnPackFn)Find("PKG_UnPack");
  return unpack(package, folder, 0) == 1 ? 0 : Failed("PKG_UnPack");
}

static double Seconds(void) {
#ifdef _WIN32
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return (double)now.QuadPart / (double)frequency.QuadPart;
#else
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
#endif
}

/* Packs FILE (the package beside it) and unpacks it, ROUNDS times each; prints the seconds. */
static int Time(const char* file, int rounds) {
  char package[4096], folder[4096];
  snprintf(package, sizeof package, "%s.timing.pkg", file);
  snprintf(folder, sizeof folder, "%s.timing", file);
  const char* slash = strrchr(file, SEPARATOR[0]);
  const char* name = slash ? slash + 1 : file;
  char root[4096];
  snprintf(root, sizeof root, "%.*s", (int)(name - file - 1), file);
  char* members[1] = {(char*)name};
  double encode = 0, decode = 0;
  for (int i = 0; i < rounds; ++i) {
    const double start = Seconds();
    if (Pack(package, root, members, 1) != 0) return 1;
    const double packed = Seconds();
    if (Unpack(package, folder) != 0) return 1;
    encode += packed - start;
    decode += Seconds() - packed;
  }
  printf("encode %.4f s, decode %.4f s per round (%d rounds)\n", encode / rounds, decode / rounds,
         rounds);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: pkg_driver LIBRARY pack|unpack|time ...\n");
    return 2;
  }
#ifdef _WIN32
  library = (void*)LoadLibraryA(argv[1]);
#else
  library = dlopen(argv[1], RTLD_NOW);
#endif
  if (library == NULL) {
    fprintf(stderr, "cannot load %s\n", argv[1]);
    return 2;
  }
  if (strcmp(argv[2], "pack") == 0 && argc >= 5) return Pack(argv[3], argv[4], argv + 5, argc - 5);
  if (strcmp(argv[2], "unpack") == 0 && argc == 5) return Unpack(argv[3], argv[4]);
  if (strcmp(argv[2], "time") == 0 && argc == 5) return Time(argv[3], atoi(argv[4]));
  fprintf(stderr, "unknown command %s\n", argv[2]);
  return 2;
}

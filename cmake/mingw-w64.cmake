# What both MinGW-w64 tool chains share (posix thread model, so the standard library's threads and
# mutexes work). The toolchain files set CMAKE_SYSTEM_PROCESSOR and qelda_mingw, then include this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${qelda_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${qelda_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${qelda_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${qelda_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Programs and DLLs carry their own C++ runtime: nothing but system DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

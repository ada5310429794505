# Cross build for 64-bit Windows with Debian's MinGW-w64 tool chain, for running the Windows side
# under Wine on hosts that cannot run 32-bit code. Posix thread model, as the 32-bit build. Use with -DCMAKE_TOOLCHAIN_FILE=.../this file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(qelda_mingw x86_64-w64-mingw32)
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

# Cross build for 32-bit Windows with Debian's MinGW-w64 tool chain.
# Use with -DCMAKE_TOOLCHAIN_FILE=.../this file.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(qelda_mingw i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

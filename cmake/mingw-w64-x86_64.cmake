# Cross build for 64-bit Windows with Debian's MinGW-w64 tool chain, for running the Windows side
# under Wine on hosts that cannot run 32-bit code. Use with -DCMAKE_TOOLCHAIN_FILE=.../this file.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(qelda_mingw x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

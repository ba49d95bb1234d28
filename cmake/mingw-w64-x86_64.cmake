# Cross-builds for 64-bit Windows with Debian's mingw-w64, the variant with POSIX threads
# (g++-mingw-w64-x86-64-posix), whose libstdc++ has std::thread and std::mutex; the compilers are
# found by name. The program is one file that needs no DLL beyond Windows' own: libgcc, libstdc++
# and winpthreads are linked into it (-static). Programs of the build run under Wine, each through
# cmake/wine_run.sh with the build's own Wine folder (made once before the tests, see
# tests/windows.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tavrok_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tavrok_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tavrok_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${tavrok_mingw}-windres)

# Libraries and headers are the cross compiler's own; programs that the build runs (gzip, awk,
# bash) are the build machine's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine_run.sh;${CMAKE_BINARY_DIR}/wine")

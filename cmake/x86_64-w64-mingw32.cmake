# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64);
# the tests run under Wine.
#
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake -DTABUSCAN_BUILD_APP=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TABUSCAN_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model: the default win32 one has no std::thread.
set(CMAKE_C_COMPILER ${TABUSCAN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TABUSCAN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TABUSCAN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TABUSCAN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe that imports only system DLLs and ODBC32: a missing
# libwinpthread-1.dll or libstdc++-6.dll fails silently under WINEDEBUG=-all.
# Without the second setting CMake ends the link line with -Wl,-Bdynamic.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_LINK_SEARCH_END_STATIC ON)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# Cross-building for 64-bit Windows with Debian's mingw-w64 (the -posix
# variant, for std::thread):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The programs without Qt (kelvo.exe and the core's test suites) are linked
# statically, so they run on a clean Windows without the MinGW runtime DLLs
# (kelvo_static_runtime in cmake/KelvoLibrary.cmake); the window links the
# Qt DLLs and ships the runtime DLLs beside it. Qt for Windows comes from
# scripts/build-qt-windows:
#   -DKELVO_QT_WINDOWS=~/.cache/kelvo/qt6-<version>-mingw64-<hash>
# Tests run under wine64 when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KELVO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KELVO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELVO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KELVO_MINGW_TRIPLE}-windres)

set(KELVO_QT_WINDOWS "" CACHE PATH "Qt 6 built for mingw-w64 (scripts/build-qt-windows); empty: no window")
set(CMAKE_FIND_ROOT_PATH /usr/${KELVO_MINGW_TRIPLE})
if(KELVO_QT_WINDOWS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${KELVO_QT_WINDOWS})
  list(APPEND CMAKE_PREFIX_PATH ${KELVO_QT_WINDOWS})
  # moc, rcc and uic are the build machine's own (Debian's qt6-base-dev).
  set(QT_HOST_PATH /usr CACHE PATH "")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC 12 misreads libstdc++'s own string and vector copies at -O3
# (GCC bugs 105329 and 105651); silenced here, in the cross build only.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict -Wno-array-bounds")

# Debian installs wine64 under /usr/lib/wine without a link in /usr/bin.
find_program(KELVO_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KELVO_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELVO_WINE64})
endif()

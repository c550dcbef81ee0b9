# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix thread
# model), every program linked statically so that it needs no DLL beyond
# those of Windows. Programs built here run under Wine: ctest and
# gtest_discover_tests start them through CMAKE_CROSSCOMPILING_EMULATOR.
#   WOLIST_WIN_DEPS  prefix of the libraries built by scripts/windows-deps
#   WINEPREFIX       (environment) the Wine prefix to run them in
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(WOLIST_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${WOLIST_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WOLIST_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${WOLIST_MINGW}-windres)
set(CMAKE_AR ${WOLIST_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${WOLIST_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${WOLIST_MINGW})
if(WOLIST_WIN_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${WOLIST_WIN_DEPS})
  list(PREPEND CMAKE_PREFIX_PATH ${WOLIST_WIN_DEPS})
  set(ENV{PKG_CONFIG_LIBDIR} "${WOLIST_WIN_DEPS}/lib/pkgconfig:/usr/${WOLIST_MINGW}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives first, so that no DLL import library is picked.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Quiet, and without the .NET and HTML engine installers that a new prefix
# would offer.
if(NOT WOLIST_WINEPREFIX)
  set(WOLIST_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${WOLIST_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wine)

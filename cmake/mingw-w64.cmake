# Cross-builds the program and its tests for 64-bit Windows with Debian's mingw-w64 (the posix
# thread compilers: Qt needs std::thread) against the libraries scripts/windows-deps builds.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DMIRTOLO_WINDOWS_PREFIX=<its prefix> ...
# scripts/windows-build does this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MIRTOLO_WINDOWS_TRIPLET x86_64-w64-mingw32)

if(NOT MIRTOLO_WINDOWS_PREFIX)
  set(MIRTOLO_WINDOWS_PREFIX "$ENV{MIRTOLO_WINDOWS_PREFIX}")
endif()
if(NOT MIRTOLO_WINDOWS_PREFIX OR NOT EXISTS "${MIRTOLO_WINDOWS_PREFIX}/lib/cmake/Qt6")
  message(FATAL_ERROR "MIRTOLO_WINDOWS_PREFIX must name the libraries scripts/windows-deps built"
                      " (got \"${MIRTOLO_WINDOWS_PREFIX}\")")
endif()
# try_compile projects read this file again: hand them the prefix.
set(ENV{MIRTOLO_WINDOWS_PREFIX} "${MIRTOLO_WINDOWS_PREFIX}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MIRTOLO_WINDOWS_PREFIX)

set(CMAKE_C_COMPILER /usr/bin/${MIRTOLO_WINDOWS_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/${MIRTOLO_WINDOWS_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER /usr/bin/${MIRTOLO_WINDOWS_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MIRTOLO_WINDOWS_TRIPLET} ${MIRTOLO_WINDOWS_PREFIX})
set(CMAKE_PREFIX_PATH ${MIRTOLO_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's code generators (moc, rcc, uic) and lrelease are Debian's own, of the same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# pkg-config (ICU, libxlsxwriter, libzip) reads the Windows libraries' files only.
set(ENV{PKG_CONFIG_LIBDIR} "${MIRTOLO_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

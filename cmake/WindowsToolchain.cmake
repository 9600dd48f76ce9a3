# Builds for 64-bit Windows on Debian: Clang for C++, with the headers and the runtime of MinGW-w64.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_CXX_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# MinGW's C++ library was compiled with emulated thread-local storage, and shares variables with its users.
set(CMAKE_CXX_FLAGS_INIT "-femulated-tls -pthread")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# scripts/build-windows-libraries makes the link. Nothing of the host's may be found instead.
file(REAL_PATH "${CMAKE_CURRENT_LIST_DIR}/../build/windows-libraries" ORVA_WINDOWS_LIBRARIES)
set(CMAKE_FIND_ROOT_PATH "${ORVA_WINDOWS_LIBRARIES}" /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Cross build for 64-bit Windows with Debian's mingw-w64, posix thread model
# (the win32 model has no std::thread or std::mutex in this GCC). Everything is
# linked statically: a missing runtime DLL makes a dynamic build fail silently.
# JEV_WIN_SYSROOT holds the cross-built libraries (scripts/build-windows).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT JEV_WIN_SYSROOT AND DEFINED ENV{JEV_WIN_SYSROOT})
  set(JEV_WIN_SYSROOT $ENV{JEV_WIN_SYSROOT})
endif()
set(JEV_WIN_SYSROOT "${JEV_WIN_SYSROOT}" CACHE PATH "Cross-built Windows libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES JEV_WIN_SYSROOT)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${JEV_WIN_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads, for std::thread and
# std::mutex); the tests' .exe files run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZEVRIK_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ZEVRIK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEVRIK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEVRIK_MINGW_TRIPLE}-windres)

# The dependencies built by scripts/windows-deps.sh (it prints their prefix), then the
# toolchain's own sysroot (zlib).
if(NOT ZEVRIK_WINDOWS_DEPS)
  set(ZEVRIK_WINDOWS_DEPS "$ENV{ZEVRIK_WINDOWS_DEPS}")
endif()
if(NOT ZEVRIK_WINDOWS_DEPS)
  message(FATAL_ERROR "No Windows libraries: run\n"
    "  ZEVRIK_WINDOWS_DEPS=$(scripts/windows-deps.sh) cmake --preset windows")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZEVRIK_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH ${ZEVRIK_WINDOWS_DEPS} /usr/${ZEVRIK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(ZEVRIK_WINE NAMES wine wine64)
if(ZEVRIK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEVRIK_WINE})
endif()

# Everything linked statically (the C++ runtime and winpthread included), so the .exe files run
# under Wine without DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# pkg-config reads the Windows libraries' .pc files only, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${ZEVRIK_WINDOWS_DEPS}/lib/pkgconfig:/usr/${ZEVRIK_MINGW_TRIPLE}/lib/pkgconfig")

# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads), run under wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OV_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OV_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${OV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own runtime and the thread library go into each .exe, so a program runs under
# wine (or on a machine without mingw) with no DLL to look for beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Unicode entry points of the Win32 API, and the Windows 10 API set.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# Tests and discovery run the .exe files through wine.
find_program(OV_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(OV_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${OV_WINE64}")
endif()

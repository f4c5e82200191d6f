# Cross-building the Windows program on Debian with MinGW-w64 (64-bit, posix thread model, so
# that std::thread and std::mutex work). The static wxWidgets and GoogleTest come from
# scripts/build_wx_mingw.sh; pass its prefix as BRENTA_WIN_DEPS:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DBRENTA_WIN_DEPS=<prefix>
# Test programs run under Wine (CMAKE_CROSSCOMPILING_EMULATOR, see scripts/wine_run.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(BRENTA_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRENTA_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRENTA_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${BRENTA_MINGW_HOST}-windres)

# Variables the toolchain file needs inside try_compile projects as well.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRENTA_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${BRENTA_MINGW_HOST} ${BRENTA_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(BRENTA_WIN_DEPS)
  # wx-config of the cross build (FindwxWidgets asks it for flags and libraries).
  set(wxWidgets_CONFIG_EXECUTABLE ${BRENTA_WIN_DEPS}/bin/wx-config CACHE FILEPATH "" FORCE)
  set(GTest_DIR ${BRENTA_WIN_DEPS}/lib/cmake/GTest CACHE PATH "" FORCE)
endif()

# No DLL beyond Windows' own: the C and C++ runtimes and winpthreads are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# localtime_r and the other thread-safe POSIX forms that MinGW-w64's headers provide.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS=200112L UNICODE _UNICODE)

# CTest runs the test programs (and asks them for their tests) under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine_run.sh)

# Cross build for 64-bit Windows with Debian's mingw-w64 compiler (the posix
# thread model, for std::thread and std::mutex). Programs are linked static
# (see KorvalinOptions.cmake) and run on Linux through scripts/wine-run.sh.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(korvalin_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${korvalin_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${korvalin_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${korvalin_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${korvalin_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest runs the cross-built test programs under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)

# A plain MinGW toolchain: Debian's mingw-w64 GCC and GNU ld for 32-bit
# Windows, packages found wherever CMAKE_PREFIX_PATH points.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++)

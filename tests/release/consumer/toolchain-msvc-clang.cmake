# Clang in MSVC mode with lld-link, for the MSVC ABI (CONSUMER_TARGET,
# i686-pc-windows-msvc by default). No MSVC libraries here, so the compiler
# checks build static libraries, which need no linking.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT CONSUMER_TARGET)
  set(CONSUMER_TARGET i686-pc-windows-msvc)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CONSUMER_TARGET)
find_program(CMAKE_C_COMPILER NAMES clang clang-14 REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES clang++ clang++-14 REQUIRED)
find_program(CMAKE_LINKER NAMES lld-link lld-link-14 REQUIRED)
set(CMAKE_C_COMPILER_TARGET ${CONSUMER_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${CONSUMER_TARGET})
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# Nor the Windows SDK's import libraries that CMake links by default.
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "")

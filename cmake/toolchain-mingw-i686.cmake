# Cross-build for 32-bit Windows: clang and lld for the i686-w64-mingw32
# target, so that the debug information is CodeView in PDB files, which
# Windows debuggers read. Headers and import libraries come from Debian's
# mingw-w64, the C++ runtime from its GCC (posix thread model, for std::mutex
# and friends): libstdc++, libgcc and winpthread, all linked statically, so
# no runtime DLL has to ship. The suites build with this toolchain too: what
# ships is what is tested.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TESSARY_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSROOT /usr/${TESSARY_MINGW_TRIPLET})

# Clang 16: its -gno-codeview-command-line keeps the build folder out of the
# debug information, so that a build anywhere gives the same bytes
# (cmake/Toolchain.cmake).
find_program(CMAKE_C_COMPILER NAMES clang-16 REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES clang++-16 REQUIRED)
set(CMAKE_C_COMPILER_TARGET ${TESSARY_MINGW_TRIPLET})
set(CMAKE_CXX_COMPILER_TARGET ${TESSARY_MINGW_TRIPLET})
find_program(CMAKE_RC_COMPILER NAMES ${TESSARY_MINGW_TRIPLET}-windres REQUIRED)
# Import libraries from export lists, in the format both lld and MSVC link.
find_program(CMAKE_DLLTOOL NAMES llvm-dlltool-16 REQUIRED)
find_program(CMAKE_STRIP NAMES llvm-strip-16 REQUIRED)

# The GCC's own folder holds its runtime libraries, crtbegin.o and crtend.o
# (which register the DWARF unwind tables that its exception runtime reads)
# and the C++ headers.
if(NOT TESSARY_MINGW_GCC_LIBS)
  find_program(mingw_gcc NAMES ${TESSARY_MINGW_TRIPLET}-gcc-posix REQUIRED)
  execute_process(COMMAND ${mingw_gcc} -print-libgcc-file-name
    OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  get_filename_component(libgcc_folder ${libgcc} DIRECTORY)
  set(TESSARY_MINGW_GCC_LIBS ${libgcc_folder} CACHE PATH "The mingw-w64 GCC's library folder (posix threads)")
endif()
set(gcc_cxx_headers ${TESSARY_MINGW_GCC_LIBS}/include/c++)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
  ${gcc_cxx_headers} ${gcc_cxx_headers}/${TESSARY_MINGW_TRIPLET} ${gcc_cxx_headers}/backward)
# Each binary gets <name>.pdb beside it and names it without a folder.
# lld of the same release as the compiler (an older ld.lld on the path does
# not read its objects' directives).
find_program(TESSARY_LLD NAMES ld.lld-16 REQUIRED)
set(link_flags "-fuse-ld=lld --ld-path=${TESSARY_LLD} -B${TESSARY_MINGW_GCC_LIBS} -L${TESSARY_MINGW_GCC_LIBS} -Wl,--pdb= -Wl,--Xlink=-pdbaltpath:%_PDB%")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${link_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${link_flags}")

set(CMAKE_FIND_ROOT_PATH /usr/${TESSARY_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Settings shared by every target: warnings, a runtime that needs no DLL
# beyond the system's, and the decorated names of the two C++ exports.
# The MSVC branch is kept in step with the GNU one but is not built here
# (docs/development.md: what is checked of MSVC).
if(MSVC)
  add_compile_options(/W4 /permissive- /utf-8)
  add_compile_definitions(_CRT_SECURE_NO_WARNINGS)
  # The static runtime: the module needs only system DLLs and vestrial.dll.
  set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  # Each binary names its PDB by file name only.
  add_link_options(/PDBALTPATH:%_PDB%)
  # The MSVC linker exports the decorated names as they are.
  set(TESSARY_PARSEFILE_SYMBOL "?ParseFile@@YAHPADPAUkeyInfo@@PAH@Z")
  set(TESSARY_PRODSRVVER_SYMBOL "?ProdSrvVer@@YAHPAD@Z")
else()
  # Compiler options, kept from the resource compiler. CodeView is for the
  # PDB files that the toolchain's linker writes.
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-Wall;-Wextra;-Wno-unknown-pragmas;-gcodeview>")
  # The same bytes from any checkout, at any time (docs/releases.md). The
  # objects and the debug information name sources relative to the checkout
  # and carry no compiler command line (it holds absolute paths); the
  # linker writes no time stamp (the PDB's GUID becomes a hash of the
  # output) and records C:/src instead of the folder it ran in. The link
  # lines name objects relative to the build tree, as CMake writes them.
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-gno-codeview-command-line;-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.;-fdebug-compilation-dir=.>")
  add_link_options(-Wl,--no-insert-timestamp -Wl,--Xlink=-pdbsourcepath:C:/src)
  # The runtime linked in: the module needs only system DLLs and vestrial.dll.
  # libstdc++ of the posix thread model calls winpthread, which the compiler
  # driver does not name.
  add_link_options(-static)
  string(APPEND CMAKE_CXX_STANDARD_LIBRARIES " -lwinpthread")
  # The Itanium decoration of the same signatures, exported under MSVC's names.
  set(TESSARY_PARSEFILE_SYMBOL "_Z9ParseFilePcP7keyInfoPi")
  set(TESSARY_PRODSRVVER_SYMBOL "_Z10ProdSrvVerPc")
endif()
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

# The CMake package of an installed Tessary (lib/cmake/Tessary in the tree
# that cmake --install, the ZIP and the MSI lay out). A host's project:
#
#   find_package(Tessary 1.3 CONFIG REQUIRED)
#   add_executable(host host.c)
#   target_link_libraries(host PRIVATE Tessary::Tessary Tessary::vestrial)
#
# Tessary::Tessary is Tessary.dll with tessary.h, Tessary::vestrial is
# vestrial.dll with vestrial.h (for a host that sets a sink). Both are
# shared imported targets: a MinGW host links the GNU import libraries
# (libTessary.dll.a), any other (MSVC, clang in MSVC mode) Tessary.lib.
# Every path is taken relative to this file, so the tree may lie anywhere.

if(NOT WIN32 OR NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  if(NOT CMAKE_SIZEOF_VOID_P)
    set(_tessary_target "${CMAKE_SYSTEM_NAME}, with no C or C++ enabled")
  elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_tessary_target "64-bit ${CMAKE_SYSTEM_NAME}")
  else()
    set(_tessary_target "${CMAKE_SYSTEM_NAME} with ${CMAKE_SIZEOF_VOID_P}-byte pointers")
  endif()
  set(Tessary_FOUND FALSE)
  string(CONCAT Tessary_NOT_FOUND_MESSAGE
    "Tessary.dll is a 32-bit Windows library, and this project builds for ${_tessary_target}. "
    "Configure the host for 32-bit Windows: -A Win32 with Visual Studio, an x86 developer prompt "
    "for Ninja or NMake, or a toolchain for i686-w64-mingw32.")
  unset(_tessary_target)
  return()
endif()

get_filename_component(_tessary_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
foreach(_tessary_name Tessary vestrial)
  if(MINGW)
    set(_tessary_implib "${_tessary_prefix}/lib/lib${_tessary_name}.dll.a")
  else()
    set(_tessary_implib "${_tessary_prefix}/lib/${_tessary_name}.lib")
  endif()
  if(NOT TARGET Tessary::${_tessary_name})
    add_library(Tessary::${_tessary_name} SHARED IMPORTED)
    set_target_properties(Tessary::${_tessary_name} PROPERTIES
      IMPORTED_LOCATION "${_tessary_prefix}/bin/${_tessary_name}.dll"
      IMPORTED_IMPLIB "${_tessary_implib}"
      INTERFACE_INCLUDE_DIRECTORIES "${_tessary_prefix}/include")
  endif()
endforeach()
unset(_tessary_name)
unset(_tessary_implib)
unset(_tessary_prefix)

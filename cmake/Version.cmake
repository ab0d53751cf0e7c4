# The release version has one source, the numbers in include/tessary.h, so
# that the header a host compiles against, the module's report lines, the
# programs' --version and the version resources never disagree.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../include/tessary.h version_lines
  REGEX "^#define TESSARY_VERSION_(MAJOR|MINOR|PATCH|BUILD) [0-9]+$")
set(TESSARY_VERSION "")
foreach(part MAJOR MINOR PATCH BUILD)
  if(NOT version_lines MATCHES "TESSARY_VERSION_${part} ([0-9]+)")
    message(FATAL_ERROR "include/tessary.h does not define TESSARY_VERSION_${part}")
  endif()
  list(APPEND TESSARY_VERSION ${CMAKE_MATCH_1})
endforeach()
list(JOIN TESSARY_VERSION "." TESSARY_VERSION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../include/tessary.h)

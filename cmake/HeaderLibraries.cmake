# CLI11 and nlohmann-json are header-only Debian packages under /usr/include.
# The cross-build must not see the rest of /usr/include, so each gets an
# include folder of its own that holds just a link to its headers.
set(TESSARY_SYSTEM_HEADERS /usr/include CACHE PATH "Where the header-only libraries are installed")
set(header_root ${CMAKE_BINARY_DIR}/header-libraries)

function(tessary_header_library target folder probe)
  if(NOT EXISTS ${TESSARY_SYSTEM_HEADERS}/${folder}/${probe})
    message(FATAL_ERROR "${TESSARY_SYSTEM_HEADERS}/${folder}/${probe} is missing: run scripts/bootstrap")
  endif()
  file(MAKE_DIRECTORY ${header_root}/${target})
  file(CREATE_LINK ${TESSARY_SYSTEM_HEADERS}/${folder} ${header_root}/${target}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${header_root}/${target})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Clang names the headers as the include folder leads to them, and
    # writes that name into lambdas' debug names, where no prefix map
    # reaches. The overlay makes it the installed headers' own name, the
    # same in every build folder.
    set(overlay ${header_root}/${target}.overlay.json)
    file(WRITE ${overlay} "{\"version\": 0, \"roots\": [{\"name\": \"${header_root}/${target}/${folder}\", \"type\": \"directory-remap\", \"external-contents\": \"${TESSARY_SYSTEM_HEADERS}/${folder}\"}]}\n")
    target_compile_options(${target} INTERFACE "SHELL:-ivfsoverlay \"${overlay}\"")
  endif()
endfunction()

tessary_header_library(cli11 CLI CLI.hpp)
tessary_header_library(nlohmann_json nlohmann json.hpp)

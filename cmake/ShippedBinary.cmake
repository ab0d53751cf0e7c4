# What each shipped binary gets: a version resource (read by Explorer's
# Details tab, installers' file-version rules and support staff), for a
# program its application manifest, for a library an import library in the
# format MSVC links, and its final form at link time, so that the suites run
# on the files as they ship. The version comes from cmake/Version.cmake.
set(TESSARY_COMPANY "Tessary")
set(TESSARY_COPYRIGHT "Copyright (C) Tessary")

# tessary_version_resource(<target> <description> [WINDOW])
# WINDOW: a program with a window, whose manifest also asks for common
# controls v6 and per-monitor DPI awareness.
function(tessary_version_resource target description)
  cmake_parse_arguments(V "WINDOW" "" "" ${ARGN})
  set(manifest_window "")
  if(V_WINDOW)
    file(READ ${PROJECT_SOURCE_DIR}/cmake/window.manifest.in manifest_window)
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  set(resource_description "${description}")
  set(resource_internal_name ${output_name})
  string(REPLACE "." "," resource_version_numbers ${PROJECT_VERSION})
  set(resource_manifest "")
  set(folder ${CMAKE_BINARY_DIR}/resources)
  if(type STREQUAL "EXECUTABLE")
    set(resource_file_name ${output_name}.exe)
    set(resource_file_type VFT_APP)
    set(manifest ${folder}/${output_name}.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/program.manifest.in ${manifest} @ONLY)
    # The whole 4 GiB a 32-bit program has on 64-bit Windows, not 2 GiB: a
    # hostile key server's document must not end the doctor for want of
    # address space.
    if(MSVC)
      target_link_options(${target} PRIVATE /LARGEADDRESSAWARE)
    else()
      target_link_options(${target} PRIVATE -Wl,--large-address-aware)
    endif()
    if(MSVC)
      # The MSVC linker embeds it; its own execution level fragment would
      # say again what this manifest says.
      target_sources(${target} PRIVATE ${manifest})
      target_link_options(${target} PRIVATE /MANIFESTUAC:NO)
    else()
      # CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST
      set(resource_manifest "1 24 \"${manifest}\"")
    endif()
  else()
    set(resource_file_name ${output_name}.dll)
    set(resource_file_type VFT_DLL)
  endif()
  set(rc ${folder}/${output_name}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# tessary_msvc_import_library(<target> <def>): <name>.lib from the export
# list, beside the GNU import library, under the name an MSVC host links.
# The plain names get the underscore of cdecl C names, the decorated names
# stay as they are, and MSVC's linker takes it with its default /SAFESEH.
function(tessary_msvc_import_library target def)
  if(MSVC)
    return()  # the MSVC linker writes <name>.lib itself
  endif()
  get_target_property(output_name ${target} OUTPUT_NAME)
  set(lib ${CMAKE_BINARY_DIR}/lib/${output_name}.lib)
  add_custom_command(OUTPUT ${lib}
    COMMAND ${CMAKE_DLLTOOL} -m i386 -d ${def} -l ${lib}
    DEPENDS ${def} VERBATIM)
  add_custom_target(${target}_msvc_import_library ALL DEPENDS ${lib})
  install(FILES ${lib} DESTINATION lib COMPONENT Runtime)
endfunction()

# tessary_shipped_binary(<target> <description> [IMPORT_DEF <def>] [WINDOW])
function(tessary_shipped_binary target description)
  cmake_parse_arguments(S "WINDOW" "IMPORT_DEF" "" ${ARGN})
  if(S_WINDOW)
    tessary_version_resource(${target} "${description}" WINDOW)
  else()
    tessary_version_resource(${target} "${description}")
  endif()
  if(S_IMPORT_DEF)
    tessary_msvc_import_library(${target} ${S_IMPORT_DEF})
  endif()
  if(NOT MSVC)
    # The linker's map (MSVC's layout, which names each object's library),
    # beside the target's objects: what went into the binary, for the
    # release's bill of materials (packaging/sbom). Named relative to the
    # folder the link runs in, since the PDB records the link line.
    get_target_property(output_name ${target} OUTPUT_NAME)
    if(NOT output_name)
      set(output_name ${target})
    endif()
    target_link_options(${target} PRIVATE -Wl,--Xlink=-map:${output_name}.map)
    set_property(GLOBAL APPEND PROPERTY TESSARY_LINK_MAPS
      "$<TARGET_FILE_NAME:${target}> ${CMAKE_CURRENT_BINARY_DIR}/${output_name}.map")
    # lld writes the module's own debug information to the PDB but keeps the
    # DWARF that the GCC-built runtime libraries bring; no Windows debugger
    # reads it. The debug directory naming the PDB stays.
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_STRIP} --strip-debug $<TARGET_FILE:${target}> VERBATIM)
  endif()
endfunction()

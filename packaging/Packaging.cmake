# cmake --install, the CPack ZIPs and the MSI. The package (component
# Runtime): the two libraries and the three programs in bin/ (tessary-diagw
# the doctor in a window), the host writer's
# headers in include/, the import libraries (GNU and MSVC format), the CMake
# package and the pkg-config file in lib/, at the top a README for Windows
# users, the licence, the third-party notices and the schema of the JSON document, and in prometheus/ the alert
# rules for doctor --prom's metrics. The symbols (component Symbols, installed
# only when asked for: cmake --install ... --component Symbols): the four PDB
# files, in a ZIP of their own beside the package. The MSI
# (packaging/msi/make-msi) installs what the package holds.
set(shipped_binaries Tessary vestrial tessary-diag tessary-diagw keyserver-sim)
install(TARGETS ${shipped_binaries}
  RUNTIME DESTINATION bin COMPONENT Runtime
  LIBRARY DESTINATION bin COMPONENT Runtime
  ARCHIVE DESTINATION lib COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/include/tessary.h ${PROJECT_SOURCE_DIR}/include/vestrial.h
  DESTINATION include COMPONENT Runtime)
# How a host writer's build finds the module: find_package(Tessary) and
# pkg-config's tessary, both relative to where they lie. The version file
# accepts any architecture, so that TessaryConfig.cmake itself can tell a
# 64-bit project why it is refused.
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TessaryConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/TessaryConfig.cmake ${CMAKE_BINARY_DIR}/TessaryConfigVersion.cmake
  DESTINATION lib/cmake/Tessary COMPONENT Runtime)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tessary.pc.in ${CMAKE_BINARY_DIR}/tessary.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tessary.pc DESTINATION lib/pkgconfig COMPONENT Runtime)
# The folder the README for Windows users takes the package as unpacked
# into (the one Windows' Extract All proposes: the ZIP's name), and the
# release it names.
set(TESSARY_PACKAGE_FOLDER Tessary-${PROJECT_VERSION}-win32)
# Only these two names are filled in: configure_file would also take the
# decorated export names' @@...@@ for variables and cut them out.
set(windows_readme ${CMAKE_CURRENT_LIST_DIR}/README-Windows.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${windows_readme})
file(READ ${windows_readme} readme_text)
string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" readme_text "${readme_text}")
string(REPLACE "@TESSARY_PACKAGE_FOLDER@" "${TESSARY_PACKAGE_FOLDER}" readme_text "${readme_text}")
# CR LF for Windows users, whatever line ends the checkout gave the source.
string(REPLACE "\r\n" "\n" readme_text "${readme_text}")
string(REPLACE "\n" "\r\n" readme_text "${readme_text}")
file(WRITE ${CMAKE_BINARY_DIR}/README.txt.filled "${readme_text}")
# Rewritten only when it changed, so that a configure run alone rebuilds nothing.
configure_file(${CMAKE_BINARY_DIR}/README.txt.filled ${CMAKE_BINARY_DIR}/README.txt COPYONLY)
install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION . COMPONENT Runtime)
# Tessary's licence and the notices of what the binaries link in
# (packaging/notices makes them from the table the bill of materials reads).
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt DESTINATION . COMPONENT Runtime)
# The layout of tessary-diag's --json document, for the tools that collect it.
install(FILES ${PROJECT_SOURCE_DIR}/docs/tessary-diag.schema.json DESTINATION . COMPONENT Runtime)
# Alert rules for the metrics of doctor --prom, with their unit tests.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/prometheus/tessary-alerts.yml
  ${PROJECT_SOURCE_DIR}/packaging/prometheus/tessary-alerts.test.yml DESTINATION prometheus COMPONENT Runtime)
# Authenticode signatures, when the environment gives a certificate
# (SignInstalled.cmake); unsigned otherwise.
install(CODE "
  set(signed_files bin/$<TARGET_FILE_NAME:Tessary> bin/$<TARGET_FILE_NAME:vestrial>
    bin/$<TARGET_FILE_NAME:tessary-diag> bin/$<TARGET_FILE_NAME:tessary-diagw> bin/$<TARGET_FILE_NAME:keyserver-sim>)
  set(signed_description \"${PROJECT_NAME} ${PROJECT_VERSION}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/SignInstalled.cmake\")"
  COMPONENT Runtime)
foreach(binary ${shipped_binaries})
  if(MSVC)
    set(pdb $<TARGET_PDB_FILE:${binary}>)
  else()
    set(pdb $<TARGET_FILE_DIR:${binary}>/$<TARGET_FILE_BASE_NAME:${binary}>.pdb)
  endif()
  install(FILES ${pdb} DESTINATION . COMPONENT Symbols EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR ZIP)
# The binaries were given their final form at link time (cmake/ShippedBinary.cmake):
# they ship as the suites ran them.
set(CPACK_STRIP_FILES FALSE)
set(CPACK_PACKAGE_NAME Tessary)
set(CPACK_PACKAGE_VENDOR ${TESSARY_COMPANY})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win32)
set(CPACK_PACKAGE_FILE_NAME ${TESSARY_PACKAGE_FOLDER})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Symbols)
set(CPACK_ARCHIVE_RUNTIME_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
set(CPACK_ARCHIVE_SYMBOLS_FILE_NAME ${CPACK_PACKAGE_FILE_NAME}-symbols)
# After the ZIPs, the MSI of the package's own files, beside them.
set(CPACK_TESSARY_MAKE_MSI ${CMAKE_CURRENT_LIST_DIR}/msi/make-msi)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/msi/CPackMsi.cmake)
include(CPack)

# What packaging/sbom reads of this build: the release, the linker maps of
# the shipped binaries, and the folders the linker and the compiler took
# the runtime libraries and the header-only libraries from.
if(NOT MSVC)
  get_property(link_maps GLOBAL PROPERTY TESSARY_LINK_MAPS)
  list(TRANSFORM link_maps REPLACE "^([^ ]+) (.+)$" "{\"binary\": \"\\1\", \"map\": \"\\2\"}")
  list(JOIN link_maps ", " link_maps)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/release-inputs.json CONTENT "{
  \"version\": \"${PROJECT_VERSION}\",
  \"package\": \"${TESSARY_PACKAGE_FOLDER}\",
  \"binaries\": [${link_maps}],
  \"libraryFolders\": [\"${TESSARY_MINGW_GCC_LIBS}\", \"${CMAKE_SYSROOT}/lib\"],
  \"buildLibraryFolder\": \"${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}\",
  \"headerFolder\": \"${TESSARY_SYSTEM_HEADERS}\"
}
")
endif()

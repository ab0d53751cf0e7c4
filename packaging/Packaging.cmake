# cmake --install and the CPack ZIPs. The package (component Runtime): the
# two libraries and the two programs in bin/, the host writer's headers in
# include/, the import libraries (GNU and MSVC format) in lib/, and at the top
# a README for Windows users and the schema of the JSON document. The symbols (component Symbols, installed
# only when asked for: cmake --install ... --component Symbols): the four
# PDB files, in a ZIP of their own beside the package.
set(shipped_binaries Tessary vestrial tessary-diag keyserver-sim)
install(TARGETS ${shipped_binaries}
  RUNTIME DESTINATION bin COMPONENT Runtime
  LIBRARY DESTINATION bin COMPONENT Runtime
  ARCHIVE DESTINATION lib COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/include/tessary.h ${PROJECT_SOURCE_DIR}/include/vestrial.h
  DESTINATION include COMPONENT Runtime)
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
# The layout of tessary-diag's --json document, for the tools that collect it.
install(FILES ${PROJECT_SOURCE_DIR}/docs/tessary-diag.schema.json DESTINATION . COMPONENT Runtime)
# Authenticode signatures, when the environment gives a certificate
# (SignInstalled.cmake); unsigned otherwise.
install(CODE "
  set(signed_files bin/$<TARGET_FILE_NAME:Tessary> bin/$<TARGET_FILE_NAME:vestrial>
    bin/$<TARGET_FILE_NAME:tessary-diag> bin/$<TARGET_FILE_NAME:keyserver-sim>)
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
include(CPack)

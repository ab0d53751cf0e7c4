# cmake --install and the CPack ZIP: the two libraries and the two programs
# in bin/, the host writer's headers in include/, the import libraries in
# lib/, and at the top a README for Windows users and the schema of the JSON
# document.
install(TARGETS Tessary vestrial tessary-diag keyserver-sim
  RUNTIME DESTINATION bin
  LIBRARY DESTINATION bin
  ARCHIVE DESTINATION lib)
install(FILES ${PROJECT_SOURCE_DIR}/include/tessary.h ${PROJECT_SOURCE_DIR}/include/vestrial.h DESTINATION include)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/README-Windows.txt DESTINATION . RENAME README.txt)
# The layout of tessary-diag's --json document, for the tools that collect it.
install(FILES ${PROJECT_SOURCE_DIR}/docs/tessary-diag.schema.json DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES TRUE)  # debug information stays in the build
set(CPACK_PACKAGE_NAME Tessary)
set(CPACK_PACKAGE_VENDOR Tessary)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win32)
set(CPACK_PACKAGE_FILE_NAME Tessary-${PROJECT_VERSION}-win32)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)

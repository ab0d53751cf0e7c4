# Run by cpack once the ZIPs are made: the MSI of the files the package holds
# (the Runtime component, as cpack installed and signed them), written
# beside the ZIPs.
execute_process(
  COMMAND ${CPACK_TESSARY_MAKE_MSI} ${CPACK_TEMPORARY_DIRECTORY}/Runtime ${CPACK_PACKAGE_DIRECTORY}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The MSI could not be made (packaging/msi/make-msi exited ${result})")
endif()

# Run at install time (cmake --install, cpack) after the binaries are
# installed: signs them with Authenticode when a certificate is given, in the
# environment, so that neither the key nor its password ever enters the
# build tree:
#   TESSARY_SIGN_PKCS12         the certificate and its key (PKCS#12)
#   TESSARY_SIGN_PASSWORD_FILE  a file holding the PKCS#12 password (optional)
#   TESSARY_SIGN_TIMESTAMP_URL  a time-stamping server (optional; without one
#                               the signatures end with the certificate)
# With SOURCE_DATE_EPOCH set, that is the signing time, so that a rebuild
# signs to the same bytes.
# Without TESSARY_SIGN_PKCS12 nothing is signed. Expects `signed_files`, the
# files relative to the installation, and `signed_description`. make-msi runs
# it as a script (cmake -P) on the MSI, CMAKE_INSTALL_PREFIX its folder.
if(NOT DEFINED ENV{TESSARY_SIGN_PKCS12} OR "$ENV{TESSARY_SIGN_PKCS12}" STREQUAL "")
  return()
endif()
find_program(osslsigncode osslsigncode)
if(NOT osslsigncode)
  message(FATAL_ERROR "TESSARY_SIGN_PKCS12 is set but osslsigncode is missing (scripts/bootstrap installs it)")
endif()
set(options -pkcs12 "$ENV{TESSARY_SIGN_PKCS12}" -h sha256 -n "${signed_description}")
if(DEFINED ENV{TESSARY_SIGN_PASSWORD_FILE})
  list(APPEND options -readpass "$ENV{TESSARY_SIGN_PASSWORD_FILE}")
endif()
if(DEFINED ENV{TESSARY_SIGN_TIMESTAMP_URL})
  list(APPEND options -ts "$ENV{TESSARY_SIGN_TIMESTAMP_URL}")
endif()
# A release is signed at its own time, so that signing it again gives the
# same bytes; a time-stamping server's answer differs each time.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  list(APPEND options -time "$ENV{SOURCE_DATE_EPOCH}")
endif()
foreach(file ${signed_files})
  set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${file}")
  message(STATUS "Signing: ${path}")
  execute_process(COMMAND ${osslsigncode} sign ${options} -in ${path} -out ${path}.signed
    RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    file(REMOVE ${path}.signed)
    message(FATAL_ERROR "osslsigncode could not sign ${path}")
  endif()
  file(RENAME ${path}.signed ${path})
endforeach()

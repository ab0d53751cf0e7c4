# Cross-built programs run through wine-run: in the build's own Wine prefix.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(TESSARY_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
  # GoogleTest cases run through gtest-run, which judges each by its result
  # file and its exit (tests/CMakeLists.txt).
  set(TESSARY_TEST_RESULTS ${CMAKE_BINARY_DIR}/test-results)
  set(TESSARY_FORGIVEN_LOG ${CMAKE_BINARY_DIR}/forgiven-crashes.log)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/gtest-run.in ${CMAKE_BINARY_DIR}/gtest-run @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(TESSARY_GTEST_LAUNCHER ${CMAKE_BINARY_DIR}/gtest-run ${CMAKE_BINARY_DIR}/wine-run)
endif()

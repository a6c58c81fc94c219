# GoogleTest from the sources Debian installs, built with the current toolchain, and the helper
# that declares a unit test program.
set(VELMORA_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(BUILD_TESTING)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${VELMORA_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endif()

# Hangs are failures: every test ends within this many seconds.
set(VELMORA_TEST_TIMEOUT 600)

# velmora_add_unit_test(NAME n SOURCES ... [LIBS ...] [LABELS ...])
# Labels: every test is `unit` unless it says otherwise; `ui` tests get a display under Wine.
function(velmora_add_unit_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} velmora_test_main)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(labels ${T_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${labels}" TIMEOUT ${VELMORA_TEST_TIMEOUT})
  if("ui" IN_LIST labels)
    set_property(TEST ${T_NAME} APPEND PROPERTY ENVIRONMENT VELMORA_NEEDS_DISPLAY=1)
  endif()
endfunction()

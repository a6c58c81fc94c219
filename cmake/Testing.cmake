# GoogleTest from the sources Debian installs, built with the current toolchain, and the helper
# that declares a unit test program.
#
# A GoogleTest program's verdicts, and the files they pass through, beside the program in its
# build directory:
#   <program>_cases.cmake  its cases, listed by the program when ctest starts and again only
#                          after it is rebuilt (ListTestCases.cmake)
#   <program>.log          what its one run printed (run_test_program.sh, under Wine through the
#                          build's wine-run, which also makes a silent first start once more)
#   <program>.log.status   how the run ended: "exit N", "stopped after S s" or "could not be started"
#   <program>.log.json     GoogleTest's report, written when the program ends by itself
#   <program>.log.cases/   list, a line "ok|skipped|failed N SUITE.CASE" a case, and N.txt, what
#                          failed case N reported (gtest_verdicts.cmake, from the report)
# test_case_verdict.sh reads them for the test of each case and of the program as a whole, and
# lists the skipped cases with their reasons for a suite's summary.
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

# Hangs are failures, and each costs no more than the time-out of its label: a unit program ends
# within a minute; one in Wine's graph runtime, on a display, or of ten thousand cycles gets more.
set(VELMORA_TIMEOUT_unit 60)
set(VELMORA_TIMEOUT_ui 180)
set(VELMORA_TIMEOUT_graph 300)
set(VELMORA_TIMEOUT_stress 600)
set(VELMORA_TIMEOUT_fuzz 120)

# velmora_add_test_cases(target label [ENVIRONMENT var=value]): CTest sees every GoogleTest case
# of `target` as a test of its own, `<target>.<suite>.<case>`, so that a failure names its case,
# yet the program runs once for all of them, as before: a process start costs a tenth of a second
# or more under Wine (and under AddressSanitizer), and a process per case made the suites a third
# slower. The run is the test `<target>.run`, stopped at the label's time-out; each case's test
# reads its verdict from the run's log, and the test `<target>` fails what no case can answer for:
# a time-out, a crash or a sanitizer's finding at exit. The cases are listed when ctest starts
# (listing runs the program, and under Wine that needs the prefix's server, which the build does
# not start), and listed again only after the program is rebuilt.
function(velmora_add_test_cases target label)
  set(log ${CMAKE_CURRENT_BINARY_DIR}/${target}.log)
  set(timeout ${VELMORA_TIMEOUT_${label}})
  set(emulator)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  add_test(NAME ${target}.run
           COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/run_test_program.sh ${log} ${timeout} ${emulator}
                   $<TARGET_FILE:${target}>)
  # The run stops itself at its time-out; CTest's own is the backstop.
  math(EXPR backstop "${timeout} + 60")
  set_tests_properties(${target}.run PROPERTIES LABELS ${label} TIMEOUT ${backstop} FIXTURES_SETUP ${target} ${ARGN})
  add_test(NAME ${target} COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/test_case_verdict.sh ${log})
  set_tests_properties(${target} PROPERTIES LABELS ${label} TIMEOUT 30 FIXTURES_REQUIRED ${target})

  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_cases_include.cmake)
  file(GENERATE OUTPUT ${include} CONTENT "set(VELMORA_PROGRAM [==[${target}]==])
set(VELMORA_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])
set(VELMORA_EMULATOR [==[${emulator}]==])
set(VELMORA_LOG [==[${log}]==])
set(VELMORA_VERDICT [==[${PROJECT_SOURCE_DIR}/cmake/test_case_verdict.sh]==])
set(VELMORA_CASES [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_cases.cmake]==])
set(VELMORA_LABEL [==[${label}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/ListTestCases.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# velmora_add_unit_test(NAME n SOURCES ... [LIBS ...] [LABELS label])
# Labels: every test is `unit` unless it says otherwise (`ui`: it opens windows, on the display
# that every program of the Wine prefix has).
function(velmora_add_unit_test)
  cmake_parse_arguments(T "" "NAME;LABELS" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} velmora_test_main)
  set(label unit)
  if(T_LABELS)
    set(label ${T_LABELS})
  endif()
  velmora_add_test_cases(${T_NAME} ${label})
endfunction()

# velmora_hold_prefix_registry(TEST...): tests that register or unregister the module in the Wine
# prefix, or need it registered as they left it. Each holds the prefix's registry lock
# (cmake/wine-prefix.sh) while it runs: against the other tests of this ctest (RESOURCE_LOCK), and
# against run.sh's commands and any other ctest, which take the same lock. A GoogleTest program's
# run takes it in the Wine runner; a script's test takes it through
# `wine-prefix.sh hold-registry PREFIX COMMAND...` (tests/module).
function(velmora_hold_prefix_registry)
  foreach(test ${ARGN})
    set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK prefix_registry)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "VELMORA_HOLD_PREFIX_REGISTRY=1")
  endforeach()
endfunction()

# Included by CTest for each GoogleTest program (see velmora_add_test_cases in Testing.cmake): adds
# one test per case of the program, each reading its verdict from the program's one run.
#   VELMORA_PROGRAM     the program's name, which its tests carry as a prefix
#   VELMORA_EXECUTABLE  the program's file
#   VELMORA_EMULATOR    what runs it (the Wine runner on the Windows build), or empty
#   VELMORA_LOG         the log its run keeps
#   VELMORA_VERDICT     test_case_verdict.sh
#   VELMORA_CASES       where the list of its cases is kept between runs of ctest
#   VELMORA_LABEL       its label
if(NOT EXISTS "${VELMORA_EXECUTABLE}")
  return()  # its run and the run's test answer that the program is missing
endif()

# The list is made by the program itself, and again only after it is rebuilt.
if(NOT EXISTS "${VELMORA_CASES}" OR "${VELMORA_EXECUTABLE}" IS_NEWER_THAN "${VELMORA_CASES}")
  # Into files, not pipes: then the Wine runner can see a start that printed nothing, and make
  # it once more (cmake/wine-run.sh.in).
  execute_process(COMMAND ${VELMORA_EMULATOR} "${VELMORA_EXECUTABLE}" --gtest_list_tests
                  OUTPUT_FILE "${VELMORA_CASES}.out" ERROR_FILE "${VELMORA_CASES}.err" RESULT_VARIABLE result TIMEOUT 60)
  file(READ "${VELMORA_CASES}.out" listing)
  file(READ "${VELMORA_CASES}.err" errors)
  file(REMOVE "${VELMORA_CASES}.out" "${VELMORA_CASES}.err")
  if(NOT result EQUAL 0)
    # Never a silent loss of cases: a test of its own fails in their place, and says why.
    message(WARNING "${VELMORA_PROGRAM}: --gtest_list_tests failed (${result}); its cases are not listed")
    add_test("${VELMORA_PROGRAM}.listing" bash -c "echo \"--gtest_list_tests failed (exit \$1), so its cases are not tests of their own; its output: \$2\"; exit 1" listing
             "${result}" "${listing}${errors}")
    set_tests_properties("${VELMORA_PROGRAM}.listing" PROPERTIES LABELS "${VELMORA_LABEL}")
    return()
  endif()
  # "Suite." lines, each followed by "  Case" lines; either may end in a "# ..." note of the
  # parameter. Anything else (a banner of the entry point) is not part of the list.
  string(REPLACE "\r" "" listing "${listing}")
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(cases)
  set(suite)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(suite AND line MATCHES "^  ([^ #]+)( +#.*)?$")
      list(APPEND cases "${suite}.${CMAKE_MATCH_1}")
    endif()
  endforeach()
  file(WRITE "${VELMORA_CASES}" "set(cases [==[${cases}]==])\n")
endif()

include("${VELMORA_CASES}")
foreach(case IN LISTS cases)
  set(name "${VELMORA_PROGRAM}.${case}")
  add_test("${name}" bash "${VELMORA_VERDICT}" "${VELMORA_LOG}" "${case}")
  set_tests_properties("${name}" PROPERTIES LABELS "${VELMORA_LABEL}" FIXTURES_REQUIRED "${VELMORA_PROGRAM}"
                                            SKIP_RETURN_CODE 77 TIMEOUT 30)
  if(case MATCHES "(^|\\.)DISABLED_")
    set_tests_properties("${name}" PROPERTIES DISABLED TRUE)
  endif()
endforeach()

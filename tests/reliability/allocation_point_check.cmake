# Fails when a source of the module allocates other than through NewObject / NewArray
# (platform/heap.h) or task memory: a `new` expression or a C allocation function in filter/ pins/
# framework/ module/ page/ would escape the fault injection of the hosted build, and with it the
# fault walk. Comments are not looked at.
#   cmake -DSOURCE_ROOT=<repository> -P allocation_point_check.cmake
set(offences "")
foreach(dir filter pins framework module page)
  file(GLOB_RECURSE sources "${SOURCE_ROOT}/${dir}/*.cpp" "${SOURCE_ROOT}/${dir}/*.h")
  foreach(source ${sources})
    file(STRINGS "${source}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      string(REGEX REPLACE "//.*$" "" code "${line}")
      string(REGEX REPLACE "\"([^\"\\\\]|\\\\.)*\"" "\"\"" code "${code}")
      if(code MATCHES "(^|[^A-Za-z0-9_])new([ \t]*\\(|[ \t]+[A-Za-z_:])" OR
         code MATCHES "(^|[^A-Za-z0-9_])(malloc|calloc|realloc|strdup|_strdup|wcsdup|_wcsdup)[ \t]*\\(")
        file(RELATIVE_PATH name "${SOURCE_ROOT}" "${source}")
        string(APPEND offences "  ${name}:${number}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(offences)
  message(FATAL_ERROR "allocations outside NewObject/NewArray:\n${offences}")
endif()
message(STATUS "every heap allocation of the module goes through NewObject/NewArray")

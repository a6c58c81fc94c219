# The layers of the module, lowest first. A library of one layer may depend on libraries of its
# own layer and of the layers below it, never on one above it, and no cycle may join libraries;
# the programs built on the module (tools/, bench/, tests/) sit above every layer. The module's
# identifiers come right above the platform: they declare nothing but our own names over its types.
# The stream's format and its conversions (audio) come below everything that serves the stream, so
# that the filter and every other source or converter of the module share them.
# The Media Foundation source (mfsource) sits on the stream's format beside the DirectShow side:
# it knows nothing of the page, the pins or the filter, and they nothing of it.
# The page comes below the pins and the filter: it knows the filter only through the settings
# interface of the identifiers, so that a page source naming the filter's code fails the rule. The
# pins come below the filter: they declare the host interfaces that the filter implements.
set(VELMORA_LAYERS platform identifiers framework audio mfsource page pins filter module)

# Every library target defined in `dir` and the directories below it.
function(_velmora_libraries_in dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(libraries "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "_LIBRARY$")
      list(APPEND libraries ${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    _velmora_libraries_in(${subdirectory} below)
    list(APPEND libraries ${below})
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

# velmora_add_library_layers_test(): writes the libraries' direct dependencies, as CMake resolves
# their names, to library_graph.txt in the build tree, and adds the test that holds them and the
# layers' #include lines to the rule (cmake/library_layers_check.cmake). Called once every target
# exists. Each line of the file is "library layer" followed, for each direct dependency, by a line
# "library layer dependency kind", where kind is the layer of a library of the module, `outside` for
# a target built here outside the layers (a test helper, GoogleTest), and `external` for an imported
# target or a plain library name (a system library).
function(velmora_add_library_layers_test)
  set(layer_of_library "")
  foreach(layer ${VELMORA_LAYERS})
    _velmora_libraries_in(${PROJECT_SOURCE_DIR}/${layer} libraries)
    foreach(library ${libraries})
      set(layer_${library} ${layer})
      list(APPEND layer_of_library ${library})
    endforeach()
  endforeach()

  set(lines "")
  foreach(library ${layer_of_library})
    get_target_property(linked ${library} LINK_LIBRARIES)
    get_target_property(interface ${library} INTERFACE_LINK_LIBRARIES)
    set(dependencies "")
    foreach(item IN LISTS linked interface)
      # A private dependency of a static library reaches its dependers as $<LINK_ONLY:name>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(item STREQUAL "" OR item MATCHES "-NOTFOUND$" OR item MATCHES "^-")
        continue()
      endif()
      list(APPEND dependencies "${item}")
    endforeach()
    list(REMOVE_DUPLICATES dependencies)
    string(APPEND lines "${library} ${layer_${library}}\n")
    foreach(dependency ${dependencies})
      set(kind external)
      if(TARGET ${dependency})
        get_target_property(aliased ${dependency} ALIASED_TARGET)
        if(aliased)
          set(dependency ${aliased})
        endif()
        get_target_property(imported ${dependency} IMPORTED)
        if(DEFINED layer_${dependency})
          set(kind ${layer_${dependency}})
        elseif(NOT imported)
          set(kind outside)
        endif()
      endif()
      string(APPEND lines "${library} ${layer_${library}} ${dependency} ${kind}\n")
    endforeach()
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/library_graph.txt "${lines}")

  add_test(NAME library_layers_check
           COMMAND ${CMAKE_COMMAND} -DGRAPH=${CMAKE_BINARY_DIR}/library_graph.txt -DSOURCE_ROOT=${PROJECT_SOURCE_DIR}
                   "-DLAYERS=${VELMORA_LAYERS}" -P ${PROJECT_SOURCE_DIR}/cmake/library_layers_check.cmake)
  set_tests_properties(library_layers_check PROPERTIES LABELS unit TIMEOUT 60)
endfunction()

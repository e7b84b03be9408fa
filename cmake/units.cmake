# How the sources become objects, and with which optimisation: what makes the build fast.
#
# - The library: one object per source, so that touching a source rebuilds it alone; one
#   precompiled header of the standard headers (STANDARD_HEADERS), and none of the library's own,
#   so that touching one of these rebuilds only the units that include it. The typed loops of the
#   array operators are split over sources of about the same build time (item_comparisons.cpp,
#   item_assignments.cpp, item_arithmetic.cpp), which two cores build side by side.
# - A binding module (add_binding_module): the units that include the binding headers (pybind11,
#   its NumPy and standard-container parts), directly or through a header of the project, compile
#   together, one object per top folder (`module`, `tests`, `core`; the caller may split one), and
#   only these take the precompiled binding header (BINDING_HEADERS): pybind11's parsing costs
#   each such unit seconds that the precompiled header saves, and its inline code seconds that
#   only compiling them together saves. The other units compile together one object per folder
#   (group_by_folder) in the object library <name>_units, without the precompiled header.
# - Units compiled together are one translation unit: a source of tests/ or module/ keeps its
#   private helpers in a namespace named after the file, so that two files of a group may use one
#   helper name.
# - Optimisation: the library and `core` take the build type's (-O3 in Release); the targets
#   marked by mark_test_code (the test module, its fixtures, the checks program) take -Og in its
#   place outside a Debug build, and a Debug build's own flags in it.

# The optimisation flag of the build type's flags (of the one build type that Ninja builds),
# taken out of them so that a target can replace it: every C++ target gets it back, the test
# code -Og in its place. The library's loops and the cost of a call from Python are what users
# time (at -O2 the header code's fill loop of `full` and a call through the binding run
# slower); the test code runs each test once, and -Og keeps it debuggable and generates its code
# in much less time than -O3, the bulk of its build. The library's tree and tree-file sources
# keep -O3 as well: at -O1 they built faster, but the search of bench/nodes.py, get_at_path and
# reading files of many small nodes (bench/tree_files.py) ran slower; at -O2 they built no
# faster than at -O3. The figures are in docs/figures.md.
string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
string(REGEX MATCHALL "(^| )-O[^ ]*" optimization_flags "${CMAKE_CXX_FLAGS_${build_type}}")
set(BUILD_TYPE_OPTIMIZATION)
if(optimization_flags)
  # The last one, which g++ takes.
  list(GET optimization_flags -1 BUILD_TYPE_OPTIMIZATION)
  string(STRIP "${BUILD_TYPE_OPTIMIZATION}" BUILD_TYPE_OPTIMIZATION)
endif()
string(REGEX REPLACE "(^| )-O[^ ]*" "" CMAKE_CXX_FLAGS_${build_type} "${CMAKE_CXX_FLAGS_${build_type}}")
# The sanitizer build finds faults; nobody times its code. Its checks are the same at every
# optimisation level, and they, not the optimiser, set its tests' time: -Og everywhere, and
# line tables only (-g1), which is what its stack traces need for file:line: at -O2 with full
# debug information its two binding objects took far longer and far more memory to compile
# (docs/figures.md).
if(SANITIZE)
  set(BUILD_TYPE_OPTIMIZATION -Og)
  string(REGEX REPLACE "(^| )-g[^ ]*" " -g1" CMAKE_CXX_FLAGS_${build_type} "${CMAKE_CXX_FLAGS_${build_type}}")
endif()
set(TEST_CODE_OPTIMIZATION $<IF:$<CONFIG:Debug>,${BUILD_TYPE_OPTIMIZATION},-Og>)
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:$<IF:$<BOOL:$<TARGET_PROPERTY:TEST_CODE>>,${TEST_CODE_OPTIMIZATION},${BUILD_TYPE_OPTIMIZATION}>>")

# Marks the targets as test code, which takes TEST_CODE_OPTIMIZATION.
function(mark_test_code)
  set_target_properties(${ARGN} PROPERTIES TEST_CODE ON)
endfunction()

# The standard headers that the library's units precompile.
set(STANDARD_HEADERS <algorithm> <charconv> <cmath> <cstddef> <cstdint> <cstring> <functional> <limits>
  <memory> <stdexcept> <string> <string_view> <type_traits> <utility> <vector>)

# The binding headers, compiled into a precompiled header for each optimisation level (one serves
# only units compiled with the same flags): in `core` and in the test module, whose fixtures reuse
# its own; in the sanitizer build, where both take -Og, `core` reuses it too.
set(BINDING_HEADERS <pybind11/pybind11.h> <pybind11/numpy.h> <pybind11/stl.h>)
set(BINDING_HEADERS_INCLUDE "<pybind11/(pybind11|numpy|stl)\\.h>")
file(GLOB_RECURSE PROJECT_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/core/*.hpp
  ${CMAKE_SOURCE_DIR}/array_support/*.hpp ${CMAKE_SOURCE_DIR}/module/*.hpp ${CMAKE_SOURCE_DIR}/tests/*.hpp)

# Sets var to TRUE when file includes a binding header or one of the headers in the list named by
# pulling (matched by the tail of their path).
function(includes_binding_headers file pulling var)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "${BINDING_HEADERS_INCLUDE}")
      set(${var} TRUE PARENT_SCOPE)
      return()
    endif()
    if(line MATCHES "\"([^\"]+)\"")
      # Kept apart: each MATCHES below resets CMAKE_MATCH_1.
      set(included "${CMAKE_MATCH_1}")
      foreach(header IN LISTS ${pulling})
        if(header MATCHES "/${included}$")
          set(${var} TRUE PARENT_SCOPE)
          return()
        endif()
      endforeach()
    endif()
  endforeach()
  set(${var} FALSE PARENT_SCOPE)
endfunction()

# The project's headers that bring in the binding headers, found until no more are added.
set(BINDING_PROJECT_HEADERS)
set(grown TRUE)
while(grown)
  set(grown FALSE)
  foreach(header IN LISTS PROJECT_HEADERS)
    if(NOT header IN_LIST BINDING_PROJECT_HEADERS)
      includes_binding_headers(${header} BINDING_PROJECT_HEADERS pulls)
      if(pulls)
        list(APPEND BINDING_PROJECT_HEADERS ${header})
        set(grown TRUE)
      endif()
    endif()
  endforeach()
endwhile()

# Compiles the units of target together, one object per folder (CMake's unity build): the
# standard headers, the library's headers and their templates are then parsed and instantiated
# once per folder, not once per file.
function(group_by_folder target)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    get_filename_component(folder ${source} ABSOLUTE)
    get_filename_component(folder ${folder} DIRECTORY)
    file(RELATIVE_PATH group ${CMAKE_SOURCE_DIR} ${folder})
    string(MAKE_C_IDENTIFIER "${group}" group)
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# A pybind11 module of the sources given: its units that include the binding headers compile
# together, one object per top folder (the registration in module/ apart from the tests that use
# the binding, which need the library's headers). The caller gives the module its precompiled
# binding header. The other units go, grouped by folder, to the object library <name>_units,
# which the caller gives the same settings.
function(add_binding_module name)
  set(binding)
  set(plain)
  foreach(source IN LISTS ARGN)
    includes_binding_headers(${source} BINDING_PROJECT_HEADERS pulls)
    if(pulls)
      list(APPEND binding ${source})
    else()
      list(APPEND plain ${source})
    endif()
  endforeach()
  pybind11_add_module(${name} NO_EXTRAS ${binding})
  foreach(source IN LISTS binding)
    get_filename_component(path ${source} ABSOLUTE)
    file(RELATIVE_PATH path ${CMAKE_SOURCE_DIR} ${path})
    string(REGEX REPLACE "/.*" "" top "${path}")
    set_source_files_properties(${source} TARGET_DIRECTORY ${name} PROPERTIES UNITY_GROUP binding_${top})
  endforeach()
  # A precompiled header serves only units compiled with the same macros: the modules go without
  # the per-target <name>_EXPORTS macro, which nothing here reads.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP DEFINE_SYMBOL "")
  if(plain)
    add_library(${name}_units OBJECT ${plain})
    target_link_libraries(${name}_units PRIVATE pybind11::headers Python::Module)
    set_target_properties(${name}_units PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    group_by_folder(${name}_units)
    target_link_libraries(${name} PRIVATE ${name}_units)
  endif()
endfunction()

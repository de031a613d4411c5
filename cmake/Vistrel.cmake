# Project helpers shared by every folder's CMakeLists.txt.

set(VISTREL_RESOURCES_DIR ${CMAKE_SOURCE_DIR}/resources)
set(VISTREL_TEST_DATA_DIR ${CMAKE_SOURCE_DIR}/tests/data)

# The include folders of the layer the current folder belongs to: the app (src/) sees platform/
# and src/; the platform and the tools see platform/ only.
function(vistrel_layer_includes name scope)
  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${CMAKE_SOURCE_DIR}/src/" in_app)
  if(in_app EQUAL 0)
    target_include_directories(${name} ${scope} ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR}/src)
  else()
    target_include_directories(${name} ${scope} ${CMAKE_SOURCE_DIR}/platform)
  endif()
endfunction()

# vistrel_library(NAME SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Headers are included as "folder/Header.h" relative to platform/ or src/. The include path keeps
# the layers apart: a library under platform/ (or tools/) sees only platform/, so none of its
# files can name an app header; the app's libraries see both.
function(vistrel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  vistrel_layer_includes(${name} PUBLIC)
  target_compile_definitions(${name} PRIVATE BUILD_RESOURCES_DIR="${VISTREL_RESOURCES_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# What every test runs with, however it is started (`ctest --preset dev`, `ctest --test-dir
# build/dev`, an IDE): its resources, and the sanitizers told to stop at the first fault and to
# leave alone the process-lifetime caches of the font, drawing and window libraries.
set(VISTREL_TEST_ENVIRONMENT
  "VISTREL_RESOURCES=${VISTREL_RESOURCES_DIR}"
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")

# vistrel_test(NAME SOURCES ... LIBS ... [OWN_MAIN] [RESOURCE_LOCK NAME]): one GoogleTest binary,
# each case its own CTest test. OWN_MAIN: the sources define main() themselves. RESOURCE_LOCK: its
# cases never run beside another test holding the same lock (under `ctest -j`).
function(vistrel_test name)
  cmake_parse_arguments(ARG "OWN_MAIN" "RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VISTREL_RESOURCES_DIR="${VISTREL_RESOURCES_DIR}"
    VISTREL_TEST_DATA_DIR="${VISTREL_TEST_DATA_DIR}"
    VISTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VISTREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} vistrel_testsupport GTest::gtest GTest::gmock)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  # gtest_discover_tests flattens a list given as PROPERTIES, so the environment goes on the
  # discovered tests from a file CTest reads after them.
  set(environment_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  string(JOIN ";" environment ${VISTREL_TEST_ENVIRONMENT})
  set(lock "")
  if(ARG_RESOURCE_LOCK)
    set(lock " RESOURCE_LOCK ${ARG_RESOURCE_LOCK}")
  endif()
  file(WRITE ${environment_file}
       "if(${name}_TESTS)\n"
       "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${environment}]==]${lock})\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_file})
endfunction()

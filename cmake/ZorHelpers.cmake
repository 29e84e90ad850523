# Small helpers shared by every folder of the suite.

# zor_embed_version(target [VERSION text]): every binary carries the suite's product version, or the
# one given for it, readable by plat::ProductVersion() and plat::ProductVersionOf(path).
function(zor_embed_version target)
  cmake_parse_arguments(V "" "VERSION" "" ${ARGN})
  if(NOT V_VERSION)
    target_link_libraries(${target} PRIVATE zor_version_info)
    return()
  endif()
  add_library(${target}_version_info OBJECT ${PROJECT_SOURCE_DIR}/platform/src/version_marker.c)
  target_compile_definitions(${target}_version_info PRIVATE ZOR_SUITE_VERSION="${V_VERSION}")
  set_target_properties(${target}_version_info PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(${target} PRIVATE ${target}_version_info)
endfunction()

# The offscreen screen of the GUI tests: 1024 x 700, the smallest screen the suite is laid out for.
set(ZOR_TEST_SCREEN ${CMAKE_CURRENT_LIST_DIR}/../platform/testing/screen-1024x700.json)
get_filename_component(ZOR_TEST_SCREEN ${ZOR_TEST_SCREEN} ABSOLUTE)

# zor_add_test(name SOURCES ... LIBS ...): a GoogleTest binary registered with CTest.
function(zor_add_test name)
  cmake_parse_arguments(T "GUI" "RESOURCE_LOCK;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(T_GUI)
    target_link_libraries(${name} PRIVATE zor_qt_test_main)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/testing)
  # Where the suite's programs, libraries and plug-ins are, for tests that start or load them.
  target_compile_definitions(${name} PRIVATE ZOR_BIN_DIR="${ZOR_BIN_DIR}")
  # Windows are tested on a screen as small as the suite supports: every one must fit it.
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${ZOR_TEST_SCREEN}")
  if(ZOR_SANITIZE)
    # Leaks inside system libraries the GUI programs load (scripts/lsan.supp), for the test and
    # every program it starts; options of the caller's own come after.
    list(APPEND props ENVIRONMENT_MODIFICATION
      "LSAN_OPTIONS=string_prepend:suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:")
  endif()
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  # Tests of programs that use the suite's fixed mapping names must not run side by side.
  if(T_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  # A case of a program whose runs wait long for their threads ends by its own time-out, not ctest's.
  if(T_TIMEOUT)
    list(APPEND props TIMEOUT "${T_TIMEOUT}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES ${props}
    DISCOVERY_TIMEOUT 60)
endfunction()

# zor_add_fuzzer(name SOURCES ... LIBS ...): a libFuzzer target, built only with ZOR_FUZZ.
function(zor_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ZOR_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  add_dependencies(zor_fuzzers ${name})
endfunction()

# Window messages: between threads of one process and, by title, between processes.
zor_add_test(messages_tests
  SOURCES messages_test.cpp message_wire_test.cpp
  LIBS zor_platform_qt
  GUI)
target_include_directories(messages_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src)

add_executable(messages_test_child messages_test_child.cpp)
target_link_libraries(messages_test_child PRIVATE zor_platform_qt)
set_target_properties(messages_test_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(messages_tests messages_test_child)
target_compile_definitions(messages_tests PRIVATE
  ZOR_MESSAGES_TEST_CHILD="${CMAKE_BINARY_DIR}/tests/messages_test_child")

# Stop signals and the close path of a Qt program.
zor_add_test(termination_tests SOURCES termination_test.cpp LIBS zor_platform)
add_executable(termination_test_child termination_test_child.cpp)
target_link_libraries(termination_test_child PRIVATE zor_platform_qt)
set_target_properties(termination_test_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(termination_tests termination_test_child)
target_compile_definitions(termination_tests PRIVATE
  ZOR_TERMINATION_TEST_CHILD="${CMAKE_BINARY_DIR}/tests/termination_test_child")

# Stop signals and the boxes of a Widgets program.
add_executable(window_termination_test_child window_termination_test_child.cpp)
target_link_libraries(window_termination_test_child PRIVATE zor_platform_widgets)
set_target_properties(window_termination_test_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(termination_tests window_termination_test_child)
target_compile_definitions(termination_tests PRIVATE
  ZOR_WINDOW_TERMINATION_TEST_CHILD="${CMAKE_BINARY_DIR}/tests/window_termination_test_child")

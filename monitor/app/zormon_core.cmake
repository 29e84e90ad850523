# zormon_core: ZORMon's board access layer and live frame store, plain C++ without a window.
#
# The layer reaches the board library through CZorUsb20Port (board/port). Its CZorUsb20Library calls the
# real library's C functions: the ZORMon program links it with libZORUSB20.so, the tests with the
# library's static form and simulated boards in the test process.
add_library(zormon_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/debug_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zor_usb_control.cpp)
target_include_directories(zormon_core PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/board/include)
target_link_libraries(zormon_core PUBLIC zor_usb20_port zor_pix zor_formats Threads::Threads)

zor_add_test(zormon_frame_store_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/frame_data_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/frame_store_test.cpp
  LIBS zormon_core)

zor_add_test(zormon_board_layer_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/scripted_board.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/zor_usb_control_test.cpp
  LIBS zormon_core)

if(TARGET zor_board_test_fixture)
  zor_add_test(zormon_board_layer_sim_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/zor_usb_control_board_test.cpp
    LIBS zormon_core zor_usb20_port zor_board_test_fixture)
  target_include_directories(zormon_board_layer_sim_tests PRIVATE
    ${PROJECT_SOURCE_DIR}/board/tests ${CMAKE_CURRENT_LIST_DIR}/tests)
endif()

zor_add_test(zormon_debug_log_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/debug_log_test.cpp
  LIBS zormon_core)
target_link_libraries(zormon_debug_log_tests PRIVATE zor_common_testing)

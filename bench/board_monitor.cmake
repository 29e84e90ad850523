# Monitoring throughput: frames through ZORUSB20_MonGetFrame against the simulator's raw data pipe.
if(TARGET zor_board_static AND TARGET zor_sim_capture)
  add_executable(board_monitor_bench ${CMAKE_CURRENT_LIST_DIR}/board_monitor_bench.cpp)
  target_link_libraries(board_monitor_bench PRIVATE zor_board_static zor_sim_capture benchmark::benchmark)
  set_target_properties(board_monitor_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()

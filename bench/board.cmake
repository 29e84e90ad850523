# The board library's transport: register round trips and frame-sized bulk reads on a simulated board.
if(TARGET zor_board_static AND TARGET zor_sim_capture)
  add_executable(bench_board ${CMAKE_CURRENT_LIST_DIR}/board_transport_bench.cpp)
  target_link_libraries(bench_board PRIVATE zor_board_static zor_sim_capture benchmark::benchmark)
endif()

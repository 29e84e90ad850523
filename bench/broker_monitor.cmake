# Monitoring through the board broker against the same board served directly.
if(TARGET zor_board_static AND TARGET zorsim AND TARGET zorusbd)
  add_executable(broker_bench_board ${CMAKE_CURRENT_LIST_DIR}/broker_bench_board.cpp)
  target_link_libraries(broker_bench_board PRIVATE zor_usb_broker zor_sim_capture)

  add_executable(broker_monitor_bench ${CMAKE_CURRENT_LIST_DIR}/broker_monitor_bench.cpp)
  target_link_libraries(broker_monitor_bench PRIVATE zor_board_static zor_usb zor_sim_capture benchmark::benchmark)
  target_compile_definitions(broker_monitor_bench PRIVATE ZORSIM_PROGRAM="$<TARGET_FILE:zorsim>"
    BROKER_BENCH_BOARD="$<TARGET_FILE:broker_bench_board>")
  add_dependencies(broker_monitor_bench zorsim zorusbd broker_bench_board)
endif()

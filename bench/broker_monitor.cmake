# Monitoring through the board broker against the same zorsim board served directly.
if(TARGET zor_board_static AND TARGET zorsim AND TARGET zorusbd)
  add_executable(broker_monitor_bench ${CMAKE_CURRENT_LIST_DIR}/broker_monitor_bench.cpp)
  target_link_libraries(broker_monitor_bench PRIVATE zor_board_static zor_usb benchmark::benchmark)
  target_compile_definitions(broker_monitor_bench PRIVATE ZORSIM_PROGRAM="$<TARGET_FILE:zorsim>")
  add_dependencies(broker_monitor_bench zorsim zorusbd)
  set_target_properties(broker_monitor_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()

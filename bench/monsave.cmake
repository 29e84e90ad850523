# Monitoring & Save against a zorsim process: sustained save throughput, dropped frames, CPU per frame.
if(TARGET zormon_monsave AND TARGET zor_usb20_port AND TARGET ZORUSB20 AND TARGET zorsim)
  add_executable(monsave_bench ${CMAKE_CURRENT_LIST_DIR}/monsave_bench.cpp)
  target_link_libraries(monsave_bench PRIVATE zormon_monsave zor_usb20_port ZORUSB20 zor_platform benchmark::benchmark)
  target_compile_definitions(monsave_bench PRIVATE ZORSIM_PROGRAM="$<TARGET_FILE:zorsim>")
  add_dependencies(monsave_bench zorsim)
  set_target_properties(monsave_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()

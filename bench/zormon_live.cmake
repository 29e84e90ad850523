# ZORMon's live path against a zorsim process: capture thread, conversion and plug-in hand-over.
if(TARGET zormon_live AND TARGET zormon_plugins AND TARGET zor_monplg AND TARGET zor_usb20_port AND TARGET ZORUSB20 AND TARGET zorsim)
  add_executable(zormon_live_bench ${CMAKE_CURRENT_LIST_DIR}/zormon_live_bench.cpp)
  target_link_libraries(zormon_live_bench PRIVATE zormon_live zormon_plugins zor_usb20_port ZORUSB20 zor_platform zor_monplg
    benchmark::benchmark)
  target_compile_definitions(zormon_live_bench PRIVATE ZORSIM_PROGRAM="$<TARGET_FILE:zorsim>")
  add_dependencies(zormon_live_bench zorsim)
  set_target_properties(zormon_live_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()

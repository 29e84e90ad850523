# ZORMon's overlay: the peak search that runs over every shown frame while a plug-in listens.
if(TARGET zormon_plugins)
  add_executable(bench_plugin_peak ${CMAKE_CURRENT_LIST_DIR}/plugin_peak_bench.cpp)
  target_link_libraries(bench_plugin_peak PRIVATE zormon_plugins benchmark::benchmark)
endif()

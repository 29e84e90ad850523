# The monitor plug-ins' work per published picture: ScopeV's and ScopeH's copy and plot, ZORFLAW's count.
if(TARGET zor_monplg AND TARGET zor_zorflaw_logic)
  add_executable(bench_monitor_plugins ${CMAKE_CURRENT_LIST_DIR}/monitor_plugins_bench.cpp)
  target_link_libraries(bench_monitor_plugins PRIVATE zor_monplg zor_zorflaw_logic benchmark::benchmark)
endif()

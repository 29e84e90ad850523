# DRUUpdater's combined-image update with verify on a simulated large board, and the stand-in's
# share of it.
if(TARGET dru_tool)
  add_executable(bench_dru_update ${CMAKE_CURRENT_LIST_DIR}/dru_update_bench.cpp)
  target_link_libraries(bench_dru_update PRIVATE dru_tool zor_modsim benchmark::benchmark)
endif()

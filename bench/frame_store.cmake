# The live frame store: one frame to the screen's bitmap and to the plug-in picture, and the hand-over.
if(TARGET zormon_core)
  add_executable(bench_frame_store ${CMAKE_CURRENT_LIST_DIR}/frame_store_bench.cpp)
  target_link_libraries(bench_frame_store PRIVATE zormon_core benchmark::benchmark)
endif()

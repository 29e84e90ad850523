# Viewer plug-ins: the frame parse and the edge walk over a 256 MiB recording, beside a plain read.
if(NOT TARGET zor_lens OR NOT TARGET zor_sim_frames)
  return()
endif()
add_executable(bench_lens ${CMAKE_CURRENT_LIST_DIR}/lens_bench.cpp)
target_link_libraries(bench_lens PRIVATE zor_lens zor_sim_frames benchmark::benchmark)

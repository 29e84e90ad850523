# Viewer plug-ins: the frame parse, the edge walk, the repaint and the same-recording test over a
# 256 MiB recording, beside a plain read of the same bytes.
if(NOT TARGET zor_lens OR NOT TARGET zor_sim_frames)
  return()
endif()
add_executable(bench_lens ${CMAKE_CURRENT_LIST_DIR}/lens_bench.cpp)
target_link_libraries(bench_lens PRIVATE zor_lens zor_sim_frames benchmark::benchmark)
if(TARGET zor_lanelens_view AND TARGET zor_edgelens_view)
  # The frame takes the window messages from its host; here the program is the host.
  target_link_libraries(bench_lens PRIVATE zor_lanelens_view zor_edgelens_view zor_lensui zor_plgframe
    zor_platform_qt Qt6::Gui)
  target_compile_definitions(bench_lens PRIVATE ZOR_BENCH_LANELENS_VIEW)
endif()

# ZORView: opening a 256 MiB recording to its first painted frame (and frame lists of up to 3.8 GB), playback of 1920 x 1080 frames and the
# export of every frame as a bitmap, each beside its reference (the decoder alone, dd).
if(NOT TARGET zorview_frame OR NOT TARGET zor_sim_frames OR NOT TARGET zor_testplugin_fixture)
  return()
endif()
add_executable(bench_zorview ${CMAKE_CURRENT_LIST_DIR}/zorview_bench.cpp)
target_link_libraries(bench_zorview PRIVATE zorview_frame zor_sim_frames zor_testplugin_fixture
  benchmark::benchmark)
target_include_directories(bench_zorview PRIVATE ${PROJECT_SOURCE_DIR}/shared/decoder/tests
  ${PROJECT_SOURCE_DIR}/platform/testing)
zor_plugin_host(bench_zorview)

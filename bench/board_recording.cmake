# Board recording: the library's download of a finished recording against the simulator's raw pipe
# in the same run, and the frame scan with the copy-out.
if(TARGET zor_board_static AND TARGET zor_sim_capture)
  add_executable(bench_board_recording ${CMAKE_CURRENT_LIST_DIR}/board_recording_bench.cpp)
  target_link_libraries(bench_board_recording PRIVATE zor_board_static zor_sim_capture benchmark::benchmark)
  set_target_properties(bench_board_recording PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()

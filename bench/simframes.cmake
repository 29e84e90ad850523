# Bulk read throughput of frames from the simulated board against a plain socket copy.
if(TARGET zor_sim_capture)
  add_executable(simframes_bench ${CMAKE_CURRENT_LIST_DIR}/simframes_bench.cpp)
  target_link_libraries(simframes_bench PRIVATE zor_sim_capture zor_sim_frames benchmark::benchmark Threads::Threads)
  set_target_properties(simframes_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()

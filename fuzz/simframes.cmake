# The simulated board's monitoring and recording registers: whatever values a host writes, in any
# order, with the data pipe read in between.
zor_add_fuzzer(fuzz_sim_producer SOURCES ${CMAKE_CURRENT_LIST_DIR}/simframes_producer_fuzz.cpp
  LIBS zor_sim_producer)

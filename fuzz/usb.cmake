# The simulated board's side of the register bridge: whatever a host sends on the command pipe.
if(TARGET zor_sim_capture)
  zor_add_fuzzer(fuzz_usb_sim_bridge
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../sim/capture/tests/bridge_fuzzer.cpp
    LIBS zor_sim_capture)
endif()

# The simulated board's side of the register bridge: whatever a host sends on the command pipe.
if(TARGET zor_sim_capture)
  zor_add_fuzzer(fuzz_usb_sim_bridge
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../sim/capture/tests/bridge_fuzzer.cpp
    LIBS zor_sim_capture)
endif()

# The board broker's side of the board sockets: whatever a client sends it.
if(TARGET zor_usb_broker AND TARGET zor_sim_capture)
  zor_add_fuzzer(fuzz_usb_broker
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/usb_broker_fuzz.cpp
    LIBS zor_usb_broker zor_sim_capture)
endif()

# Window messages that arrive over a local socket from other processes.
zor_add_fuzzer(fuzz_message_wire
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/message_wire_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/../platform/src/message_wire.cpp
  LIBS zor_platform)
if(TARGET fuzz_message_wire)
  target_include_directories(fuzz_message_wire PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../platform/src)
endif()

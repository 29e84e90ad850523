# Monitor plug-ins: what they read of the host's picture, under the sizes and types the host announces.
if(TARGET zor_zorflaw_logic)
  zor_add_fuzzer(fuzz_monitor_plugins SOURCES ${CMAKE_CURRENT_LIST_DIR}/monitor_plugins_fuzz.cpp
                 LIBS zor_zorflaw_logic)
endif()

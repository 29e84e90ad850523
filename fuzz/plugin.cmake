# Plug-ins: the info text a plug-in writes into its host's buffer.
if(TARGET zor_plugin_info)
  zor_add_fuzzer(fuzz_plugin_info SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugin_info_fuzz.cpp LIBS zor_plugin_info)
endif()

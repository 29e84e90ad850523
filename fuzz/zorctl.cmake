# ZORctl's register panel fields, as typed or as read back from its ini file.
if(TARGET zor_ctl_core)
  zor_add_fuzzer(fuzz_zorctl_fields SOURCES ${CMAKE_CURRENT_LIST_DIR}/zorctl_fields_fuzz.cpp LIBS zor_ctl_core)
endif()

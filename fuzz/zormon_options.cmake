# ZORMon's option dialog fields as typed.
if(TARGET zormon_options_rules)
  zor_add_fuzzer(fuzz_zormon_option_fields SOURCES ${CMAKE_CURRENT_LIST_DIR}/zormon_option_fields_fuzz.cpp
                 LIBS zormon_options_rules)
endif()

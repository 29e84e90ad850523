# ZORMon's live frame store against frame headers as a board may send them: sizes, picture types and
# settings that do not fit the buffer, and readouts anywhere.
if(TARGET zormon_core)
  zor_add_fuzzer(fuzz_frame_store SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_store_fuzz.cpp LIBS zormon_core)
endif()

# The viewer plug-ins over untrusted recordings (the copy, the frame parse, the jumps and the dump) and
# untrusted settings files.
if(NOT TARGET zor_lens)
  return()
endif()
zor_add_fuzzer(fuzz_lens_recording SOURCES ${CMAKE_CURRENT_LIST_DIR}/lens_recording_fuzz.cpp LIBS zor_lens)
zor_add_fuzzer(fuzz_lens_settings SOURCES ${CMAKE_CURRENT_LIST_DIR}/lens_settings_fuzz.cpp LIBS zor_lens)

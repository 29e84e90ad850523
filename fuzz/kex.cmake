# Readers of the viewer's bulk-data files (frame files, AVI files, raw files, frame lists), the
# generator and KEX setting files, and the picture converters.
foreach(reader frame_file avi raw)
  zor_add_fuzzer(fuzz_kex_${reader} SOURCES ${CMAKE_CURRENT_LIST_DIR}/kex_bulk_fuzz.cpp LIBS zor_kex zor_convert)
  if(TARGET fuzz_kex_${reader})
    target_compile_definitions(fuzz_kex_${reader} PRIVATE KEX_FUZZ_READER=${reader})
  endif()
endforeach()
zor_add_fuzzer(fuzz_kex_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/kex_list_fuzz.cpp LIBS zor_kex)
zor_add_fuzzer(fuzz_kex_settings SOURCES ${CMAKE_CURRENT_LIST_DIR}/kex_settings_fuzz.cpp LIBS zor_kex)
zor_add_fuzzer(fuzz_kex_convert SOURCES ${CMAKE_CURRENT_LIST_DIR}/kex_convert_fuzz.cpp LIBS zor_kex zor_convert)

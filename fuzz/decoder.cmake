# The recording decoder over untrusted DAT recordings and frame files, and over the files it reads by
# path (frame lists, AVI files, raw files).
if(NOT TARGET zor_decoder)
  return()
endif()
foreach(source dat frame_file path)
  zor_add_fuzzer(fuzz_decoder_${source} SOURCES ${CMAKE_CURRENT_LIST_DIR}/decoder_${source}_fuzz.cpp
    LIBS zor_decoder)
endforeach()

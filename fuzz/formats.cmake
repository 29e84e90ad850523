# Readers of the recording formats: record files and hand-overs, frame files, frame lists, two-bank
# frame recordings and bitmaps.
foreach(reader dat frame_file frame_index rec_frame_blocks bitmap)
  zor_add_fuzzer(fuzz_formats_${reader} SOURCES ${CMAKE_CURRENT_LIST_DIR}/formats_${reader}_fuzz.cpp
    LIBS zor_formats)
endforeach()

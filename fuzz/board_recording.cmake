# The board library's reading of a downloaded recording: block lengths, block headers and samples
# as a board (and the shared state of other processes) may leave them, through the frame scan and
# the copy-out.
if(TARGET zor_board_static)
  zor_add_fuzzer(fuzz_board_recording SOURCES ${CMAKE_CURRENT_LIST_DIR}/board_recording_fuzz.cpp
    LIBS zor_board_static)
endif()

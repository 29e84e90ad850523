# The board library's reading of what a board answers: instance identifiers, interface information,
# register replies and status words, through the whole library against a board that says anything.
if(TARGET zor_board_static)
  zor_add_fuzzer(fuzz_board_replies SOURCES ${CMAKE_CURRENT_LIST_DIR}/board_replies_fuzz.cpp
    LIBS zor_board_static)
endif()

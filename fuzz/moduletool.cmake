# Readers of outside input in DRUUpdater and its simulated board: the setting block read from a
# board's flash, and the board list of ZOR05_SIM_BOARDS.
zor_add_fuzzer(fuzz_dru_setting SOURCES ${CMAKE_CURRENT_LIST_DIR}/dru_setting_fuzz.cpp LIBS dru_core)
zor_add_fuzzer(fuzz_modsim_board_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/modsim_board_list_fuzz.cpp LIBS zor_modsim)
# DRUUpdater's register panel fields.
if(TARGET dru_tool)
  zor_add_fuzzer(fuzz_dru_fields SOURCES ${CMAKE_CURRENT_LIST_DIR}/dru_fields_fuzz.cpp LIBS dru_tool)
endif()
# DRUUpdater's update files (combined image names) and CrossLink area status read from the flash.
if(TARGET dru_tool)
  zor_add_fuzzer(fuzz_dru_update_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/dru_update_files_fuzz.cpp LIBS dru_tool)
endif()

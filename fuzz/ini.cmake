# Ini files: the profile functions, CProfileFile and ZORMon's settings reading them.
zor_add_fuzzer(fuzz_ini SOURCES ${CMAKE_CURRENT_LIST_DIR}/ini_fuzz.cpp LIBS zormon_settings)

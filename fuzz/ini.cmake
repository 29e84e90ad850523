# Ini files: the profile functions and CProfileFile reading them, and ZORMon's settings.
zor_add_fuzzer(fuzz_ini SOURCES ${CMAKE_CURRENT_LIST_DIR}/ini_fuzz.cpp LIBS zormon_settings)
zor_add_fuzzer(fuzz_zormon_settings SOURCES ${CMAKE_CURRENT_LIST_DIR}/zormon_settings_fuzz.cpp LIBS zormon_settings)

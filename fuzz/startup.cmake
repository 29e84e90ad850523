# Camera startup files: the interpreter of ZORctl and DRUUpdater.
zor_add_fuzzer(fuzz_startup SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_fuzz.cpp LIBS zor_startup)

/* The product version a program, library or plug-in of the suite carries in its file. */
__attribute__((used, visibility("hidden"), section(".zorversion"))) const char zor_product_version_marker[] =
    "ZORPRODUCTVERSION:" ZOR_SUITE_VERSION;

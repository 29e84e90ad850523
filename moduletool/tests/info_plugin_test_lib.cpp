// A stand-in of the outside DRU Info library for tests: ShowDialog writes the handle it was given.
#include <cstdio>
#include <cstdlib>

#ifdef WITH_SHOW_DIALOG
extern "C" __attribute__((visibility("default"))) int ShowDialog(void *ownerHandle) {
  if (const char *out = std::getenv("DRU_TEST_PLUGIN_OUT")) {
    if (FILE *file = std::fopen(out, "w")) {
      std::fprintf(file, "%lx\n", *static_cast<long *>(ownerHandle));
      std::fclose(file);
    }
  }
  return 1;
}
#else
extern "C" __attribute__((visibility("default"))) int ShowSomethingElse(void *) { return 0; }
#endif

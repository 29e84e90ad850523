// Named shared memory helpers with their fixed failure texts.
#include "common/common_helpers.h"

#include <cstring>

// Wraps creating, opening and checking a named mapping so that a failure shows its message box and
// returns -1. CreateSharedMemoryView chains creation, check and clearing and stops at the first
// failure, so the user sees one box, not two.
int CreateSharedMemory(plat::NamedMapping &out, int size, const std::string &name, CMessageBoxPort &boxes) {
  out.Close();
  // The size test comes first: a negative int cast to size_t would become an enormous length.
  if (size > 0 && out.Create(name, static_cast<std::size_t>(size)) == plat::kErrorSuccess) {
    // An existing mapping keeps its own size; one too small for this caller must not be used.
    if (out.Size() >= static_cast<std::size_t>(size)) return 1;
    out.Close();
  }
  boxes.ShowExclamation(kTextSharedMemoryNotSecurable);
  return -1;
}

int OpenSharedMemory(plat::NamedMapping::Access access, plat::NamedMapping &out, const std::string &name,
                     CMessageBoxPort &boxes) {
  if (out.Open(name, access) == plat::kErrorSuccess) return 1;
  boxes.ShowExclamation(kTextSharedMemoryNotSecured);
  return -1;
}

int CheckSharedMemoryView(plat::NamedMapping &mapping, CMessageBoxPort &boxes) {
  if (mapping.IsOpen()) return 1;
  mapping.Close();
  boxes.ShowExclamation(kTextSharedMemoryMappingFailed);
  return -1;
}

int CreateSharedMemoryView(plat::NamedMapping &out, int size, const std::string &name, CMessageBoxPort &boxes) {
  if (CreateSharedMemory(out, size, name, boxes) != 1) return -1;
  if (CheckSharedMemoryView(out, boxes) != 1) return -1;
  std::memset(out.Data(), 0, static_cast<std::size_t>(size));
  return 1;
}

long long DibImageSize(unsigned width, unsigned height, double zoom) {
  // Only the padding uses the truncated width. For 10 x 4 at zoom 0.5 it is 5 mod 4 = 1, giving (1
  // + 15) x 4 x 0.5 = 32.
  const double padding = DibRowPadding(static_cast<unsigned>(static_cast<int>(width * zoom)));
  return static_cast<long long>((padding + 3.0 * width * zoom) * height * zoom);
}

// Named shared memory helpers with their fixed failure texts.
#include "common/common_helpers.h"

int CreateSharedMemory(plat::NamedMapping &out, int size, const std::string &name, CMessageBoxPort &boxes) {
  out.Close();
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

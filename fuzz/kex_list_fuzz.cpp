// Fuzzes frame lists: the input is the list text; its folder holds a frame file, an AVI and a raw file.
#include <vector>

#include "kex/bulk_data.h"
#include "kex_fuzz_support.h"

namespace {

// Small valid files that list lines may name.
void Prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  std::uint8_t frm[40 + 8] = {4, 0, 0, 0, 1, 0, 0, 0};
  frm[20] = 8;  // data bytes
  kexfuzz::Write(kexfuzz::Dir() / "a.frm", frm, sizeof frm);
  const std::vector<std::uint8_t> raw(640 * 480 * 2, 0);
  kexfuzz::Write(kexfuzz::Dir() / "b.raw", raw.data(), raw.size());
  const std::uint8_t avi[] = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};
  kexfuzz::Write(kexfuzz::Dir() / "c.avi", avi, sizeof avi);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static kexfuzz::SilentBoxes boxes;
  Prepare();
  for (const char *name : {"list.frmt", "list.avit"}) {
    const std::string path = kexfuzz::Dir() / name;
    kexfuzz::Write(path, data, size);
    KEX::CKEXBulkData set(boxes);
    if (set.CreateObject(path)) {
      for (int i = 0; i < set.GetFrameCount() && i < 8; ++i) set.GoTo(i);
    }
    KEX::CKEXBulkDataList list(boxes);
    if (list.CreateObject(path)) {
      list.First();
      while (list.GetCurrentFrame() < 8 && list.Next()) {
      }
      list.Last();
      FrmHeader h;
      list.GetHeader(h);
      list.GetFrameData();
    }
  }
  return 0;
}

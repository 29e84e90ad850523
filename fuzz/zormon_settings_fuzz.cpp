// Fuzz target: any bytes as ZORMon's settings file. Loading brings every value into the range the
// program can use; after one more load and save the file is a fixed point of loading and saving.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ini.h"
#include "zor_options.h"

namespace {

// The settings file lives in memory: a save rewrites the file once per key.
plat::MemoryProfileFiles &Files() {
  static plat::MemoryProfileFiles files;
  return files;
}

// Nothing is created there.
const std::string kDir = "/zor-fuzz-settings";

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string path = kDir + "/ZORMon.ini";
  Files().Set(path, std::string(reinterpret_cast<const char *>(data), size));
  {
    const CZOROptions options(kDir);
    Check(options.Zoom >= CZOROptions::kMinZoom && options.Zoom <= CZOROptions::kMaxZoom);
    Check(options.SharedMemorySizeMByte >= 1 &&
          options.SharedMemorySizeMByte <= CZOROptions::kMaxSharedMemoryMByte);
    Check(options.DisplayMemorySizeMByte >= 1 &&
          options.DisplayMemorySizeMByte <= CZOROptions::kMaxDisplayMemoryMByte);
    Check(options.MonSavePreTimeNum >= 0 && options.MonSavePreTimeNum <= 3600);
    Check(options.MonSaveTimeNum >= 1 && options.MonSaveTimeNum <= 3600);
    Check(options.MonSaveFrameNum >= 1);
    Check(options.FrameNum >= 1 && options.FrameNum <= 9999);
    Check(options.MByteNum >= 1 && options.MByteNum <= 256);
    Check(options.RECTIMEOUT >= 1 && options.RECTIMEOUT <= 999);
    Check(options.Rgb565ByteSwap >= 0 && options.Rgb565ByteSwap <= 6);
    // A cut-out is empty (the whole picture) or one the option dialog could have stored.
    const CZOROptions::Rect &c = options.CutOutSize;
    Check(c.IsEmpty() ||
          (c.left >= 0 && c.top >= 0 && c.left <= CZOROptions::kMaxCutOutSide &&
           c.top <= CZOROptions::kMaxCutOutSide && c.right - c.left <= CZOROptions::kMaxCutOutSide &&
           c.bottom - c.top <= CZOROptions::kMaxCutOutSide && (c.right - c.left) % 2 == 0));
    Check(options.MonSaveFileName.size() <= CProfileFile::kValueBuffer - 1);
  }
  { const CZOROptions reloaded(kDir); }
  const std::string afterSecondSave = Files().Get(path);
  { const CZOROptions again(kDir); }
  Check(Files().Get(path) == afterSecondSave);
  return 0;
}

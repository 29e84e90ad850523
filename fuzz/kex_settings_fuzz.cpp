// Fuzzes the generator settings record and the KEX setting files: the input is the ini file.
#include "kex/convert_params.h"
#include "kex_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string path = kexfuzz::Dir() / "Gen.ini";
  kexfuzz::Write(path, data, size);
  KEX::ConvertParams params;
  params.section = "Gen";
  params.iniPath = path;
  params.Load();
  if (params.rawWidth < 16 || params.rawHeight < 16 || params.rawBitWidth < 8 || params.bulkFileMode != 1)
    __builtin_trap();
  const KEX::KexGeneratorTiming timing = KEX::ReadKexSettingFile(path);
  (void)timing;
  return 0;
}

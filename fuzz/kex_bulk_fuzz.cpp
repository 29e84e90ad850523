// Fuzzes one bulk-data reader (frame file, AVI or raw, by KEX_FUZZ_READER): open, walk the frames,
// convert each with the generator converter and the viewer's frame converter.
#include <algorithm>

#include "convert/frame_info.h"
#include "kex/bulk_data.h"
#include "kex/generator_view.h"
#include "kex_fuzz_support.h"

#define KEX_STRINGIZE2(x) #x
#define KEX_STRINGIZE(x) KEX_STRINGIZE2(x)

namespace {

std::string FileName() {
  const std::string reader = KEX_STRINGIZE(KEX_FUZZ_READER);
  if (reader == "avi") return "input.avi";
  if (reader == "raw") return "input.raw";
  return "input.frm";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static kexfuzz::SilentBoxes boxes;
  const std::string path = kexfuzz::Dir() / FileName();
  kexfuzz::Write(path, data, size);

  KEX::CKEXBulkData set(boxes);
  // Raw files take a small geometry from the input, so that they hold frames at all.
  if (size >= 2) set.SetRawGeometry({data[0] % 16 + 1, data[1] % 16 + 1, 8 * (data[0] % 4 + 1), 0});
  if (!set.CreateObject(path)) return 0;
  KEX::CKEXBulkDataInfo *info = set.GetInfo(0);
  if (info == nullptr || set.GetFrameCount() != info->GetFrameCount()) __builtin_trap();
  FrmHeader header;
  if (!set.GetHeader(header)) __builtin_trap();
  // A header of no picture names no frame, and no file holds more frames than whole records.
  if ((header.width == 0 || header.height == 0 || header.dataBytes == 0) && set.GetFrameCount() != 0)
    __builtin_trap();
  if (info->RecordSize() != 0 && info->Avi().frameTable.empty() &&
      static_cast<std::uint64_t>(set.GetFrameCount()) > size / info->RecordSize())
    __builtin_trap();
  set.GetTailHeader(header);

  KEX::CKEXGeneratorViewBulkData view;
  KEX::ConvertParams params;
  params.pictureType = static_cast<int>(size % 15);
  params.memoryAssign = size % 2 ? 8 : 16;
  const int frames = std::min(set.GetFrameCount(), 16);
  for (int i = 0; i < frames; ++i) {
    if (!set.GoTo(i)) __builtin_trap();
    const auto pixels = set.GetFrameData();
    if (pixels.size() != info->DataSize()) __builtin_trap();
    view.Convert(set, params);
    CFrameInfo frame(static_cast<int>(std::min<std::uint32_t>(header.height, 4096)),
                     static_cast<int>(std::min<std::uint32_t>(header.width, 4096)), i);
    frame.ConvertFrameBytes(pixels.data(), pixels.size(), params.pictureType % 13, i % 2, 0);
  }
  set.Last();
  set.Next();
  set.Prev();
  return 0;
}

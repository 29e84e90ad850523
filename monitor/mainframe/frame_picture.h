// The frame store's frames as the plug-in hand-over and the peak search read them.
#pragma once
#include "frame_data.h"
#include "plugin/plugin_draw.h"
#include "plugin_publisher.h"

class CFramePictureSource final : public CPluginPictureSource {
public:
  explicit CFramePictureSource(const CFrameData &frame) : frame_(frame) {}

  std::uint32_t Width() const override { return frame_.Width(); }
  std::uint32_t Height() const override { return frame_.Height(); }
  std::uint32_t PictureType() const override { return frame_.format.pictureType; }
  int InputBitWidth() const override { return frame_.format.inputBitWidth; }
  std::uint32_t PluginPictureBytes(bool withHeader) const override {
    return frame_.PluginPictureBytes(withHeader);
  }
  bool CopyToPluginPicture(std::span<std::uint8_t> destination) const override {
    return frame_.CopyToPluginPicture(destination);
  }

private:
  const CFrameData &frame_;
};

// The view's search before it paints a frame that a plug-in listens for: the raw frame as 2-byte units,
// the width of them per row (half of it for RAW8), the height of rows. The scan can follow the
// conversion's rows (CFrameData::ConvertToDibAndPluginPicture) before it is finished.
inline CPeakScan FramePeakScan(const CFrameData &frame) {
  return CPeakScan(frame.Pixels(), frame.FrameBytes(),
                   PeakUnitsPerRow(frame.Width(), frame.format.pictureType),
                   static_cast<int>(frame.Height()));
}
inline void FindFramePeak(CPluginDraw &overlay, const CFrameData &frame) {
  FramePeakScan(frame).Finish(overlay);
}

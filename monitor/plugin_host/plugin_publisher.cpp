// ZORMon's per-picture hand-over to the plug-ins.
#include "plugin_publisher.h"

#include "common/picture_type.h"

int PeakUnitsPerRow(std::uint32_t width, std::uint32_t pictureType) {
  return static_cast<int>(pictureType == PT_RAW8 ? width / 2 : width);
}

std::uint32_t AnnouncedPictureType(std::uint32_t pictureType, int inputBitWidth) {
  return pictureType == PT_UYVY && inputBitWidth == 16 ? PT_UYVY_16BIT : pictureType;
}

bool PublishToPlugins(const CPluginControl &plugins, const CPluginDraw &overlay, plat::NamedMapping &mapping,
                      const CPluginPictureSource &frame) {
  if (!plugins.AnyListening()) return false;
  const std::uint64_t blockBytes = frame.PluginPictureBytes(true);
  if (!mapping.IsOpen() || !mapping.Writable() || blockBytes > mapping.Size()) return false;
  if (!frame.CopyToPluginPicture(std::span(mapping.Data(), mapping.Size()))) return false;

  plugins.NotifyPeakPosition(overlay.PeakX(), overlay.PeakY());
  plugins.NotifyPeakValue(overlay.PeakValue());
  plugins.NotifyFrameSize(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
  plugins.NotifyFrameBytes(frame.PluginPictureBytes(false));
  plugins.NotifyNewFrame(AnnouncedPictureType(frame.PictureType(), frame.InputBitWidth()), 0, 0);
  return true;
}

// ZORMon's per-picture hand-over to the plug-ins.
#include "plugin_publisher.h"

#include "pix/picture_type.h"

int PeakUnitsPerRow(std::uint32_t width, std::uint32_t pictureType) {
  // Integer division drops an odd last byte: a RAW8 row of 641 pixels has 320 units.
  return static_cast<int>(pictureType == PT_RAW8 ? width / 2 : width);
}

std::uint32_t AnnouncedPictureType(std::uint32_t pictureType, int inputBitWidth) {
  return pictureType == PT_UYVY && inputBitWidth == 16 ? PT_UYVY_16BIT : pictureType;
}

std::span<std::uint8_t> PluginPictureTarget(const CPluginControl &plugins, plat::NamedMapping &mapping,
                                            std::uint64_t blockBytes) {
  // The size limit is inclusive, so a block exactly as large as the mapping is accepted.
  if (!plugins.AnyListening() || !mapping.IsOpen() || !mapping.Writable() || blockBytes > mapping.Size())
    return {};
  // The span covers the whole mapping, not just blockBytes, so the copy has to work out its own
  // length.
  return {mapping.Data(), mapping.Size()};
}

void AnnouncePluginPicture(const CPluginControl &plugins, const CPluginDraw &overlay,
                           const CPluginPictureSource &frame) {
  plugins.NotifyPeakPosition(overlay.PeakX(), overlay.PeakY());
  plugins.NotifyPeakValue(overlay.PeakValue());
  plugins.NotifyFrameSize(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
  // This count leaves out the header, while PublishToPlugins asks for the size with it to check
  // the fit.
  plugins.NotifyFrameBytes(frame.PluginPictureBytes(false));
  plugins.NotifyNewFrame(AnnouncedPictureType(frame.PictureType(), frame.InputBitWidth()), 0, 0);
}

bool PublishToPlugins(const CPluginControl &plugins, const CPluginDraw &overlay, plat::NamedMapping &mapping,
                      const CPluginPictureSource &frame) {
  const std::span<std::uint8_t> target = PluginPictureTarget(plugins, mapping, frame.PluginPictureBytes(true));
  // The order matters: announcing before a successful copy would send plug-ins to a block that
  // still holds the previous picture.
  if (target.empty() || !frame.CopyToPluginPicture(target)) return false;
  AnnouncePluginPicture(plugins, overlay, frame);
  return true;
}

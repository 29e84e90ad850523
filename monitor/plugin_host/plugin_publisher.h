// ZORMon's per-picture hand-over to the plug-ins: the picture block in "SharedMonPlugin" and six messages.
#pragma once
#include <cstdint>
#include <span>

#include "platform/shared_memory.h"
#include "plugin/plugin_control.h"
#include "plugin/plugin_draw.h"

// One shown frame as the hand-over needs it; the view wraps the frame store's CFrameData in it.
class CPluginPictureSource {
public:
  virtual ~CPluginPictureSource() = default;
  virtual std::uint32_t Width() const = 0;
  virtual std::uint32_t Height() const = 0;
  virtual std::uint32_t PictureType() const = 0;
  virtual int InputBitWidth() const = 0;  // `DataInputBitWidth` of the frame
  // Bytes of the picture block, with or without its 512-byte header.
  virtual std::uint32_t PluginPictureBytes(bool withHeader) const = 0;
  // Writes the block; false, with nothing written, when it does not fit the destination.
  virtual bool CopyToPluginPicture(std::span<std::uint8_t> destination) const = 0;
};

// The units per row of the peak search over a raw frame: the width, half of it for RAW8 (one byte
// per pixel, read as 2-byte units).
int PeakUnitsPerRow(std::uint32_t width, std::uint32_t pictureType);

// The picture type the plug-ins are told: the frame's, except UYVY from a 16-bit input bus, which
// they know as PT_UYVY_16BIT.
std::uint32_t AnnouncedPictureType(std::uint32_t pictureType, int inputBitWidth);

// Where the picture block of a frame goes: the mapping's bytes when a plug-in listens and a block of
// `blockBytes` fits the writable mapping; empty otherwise (nothing is published for that frame).
std::span<std::uint8_t> PluginPictureTarget(const CPluginControl &plugins, plat::NamedMapping &mapping,
                                            std::uint64_t blockBytes);

// Posts WM_PLG_PEAK_POS, WM_PLG_PEAK_VALUE, WM_PLG_FRAME_SIZE, WM_PLG_FRAME_BYTES, WM_PLG_NEW_FRAME and
// WM_PLG_FRAME_INDEX to every listening plug-in for a block already written, with the overlay's last peak.
void AnnouncePluginPicture(const CPluginControl &plugins, const CPluginDraw &overlay,
                           const CPluginPictureSource &frame);

// After the view has painted a frame (or, in plug-in drawing mode, instead of painting it): unless no
// plug-in listens, writes the picture block into `mapping` and announces it. A block that does not fit
// the mapping is not written and nothing is posted for it. True when the picture was published.
bool PublishToPlugins(const CPluginControl &plugins, const CPluginDraw &overlay, plat::NamedMapping &mapping,
                      const CPluginPictureSource &frame);

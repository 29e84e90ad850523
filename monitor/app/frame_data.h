// The live frame store: captured frames with their conversions, and the three buffers that carry them
// from the capture thread to the view.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "ZORUSB20.h"
#include "pix/pixel.h"
#include "pix/pixel_convert.h"

static_assert(sizeof(FrameHeader) == 512, "the frame header is 512 bytes on every boundary");

// One captured frame: the board's frame header and the raw pixels as the board delivered them.
//
// The decoding settings (`format`) belong to whoever holds the frame: the capture thread sets the
// picture type, board model, input width and RAW shift before SetHeader; the view sets the RGB565
// format before it converts. Every reader checks the pixel buffer against what the current settings
// need, so a frame whose settings changed after it was sized is refused rather than overread.
class CFrameData {
public:
  static constexpr std::size_t kHeaderBytes = sizeof(FrameHeader);
  // The board library hands out at most its 256 MiB data buffer less the block header.
  static constexpr std::uint64_t kMaxFrameBytes = 0x10000000 - kHeaderBytes;
  static constexpr std::size_t kDumpBytes = 64;  // 8 rows of 8 bytes
  static constexpr std::size_t kInfoHeaderBytes = 40;
  static constexpr std::size_t kFileHeaderBytes = 14;

  CFrameData();
  virtual ~CFrameData();
  CFrameData(const CFrameData &) = delete;
  CFrameData &operator=(const CFrameData &) = delete;

  // Keeps the header and sizes the pixel buffer for it: width x height x bytes per pixel of the
  // picture type on the board model, rounded up to 64. The buffer is taken anew only when that size
  // changes. False (and no buffer) when the size passes kMaxFrameBytes or the memory cannot be had.
  bool SetHeader(const FrameHeader &header);

  const FrameHeader &Header() const { return header_; }
  std::uint32_t Width() const { return header_.frameWidth; }
  std::uint32_t Height() const { return header_.frameHeight; }
  std::uint32_t FrameRate() const { return header_.frameRate; }  // hundredths of a frame per second
  std::uint32_t BufferSize() const { return bufferSize_; }
  std::uint8_t *Pixels() { return pixels_.get(); }
  const std::uint8_t *Pixels() const { return pixels_.get(); }
  // The bytes of the frame itself (the buffer less its rounding): what the board delivers.
  std::uint32_t FrameBytes() const;

  // Bytes of a 24-bit bottom-up bitmap of this frame: stride x height, plus the headers asked for.
  std::uint64_t DibBytes(bool infoHeader, bool fileHeader) const;
  // Writes the frame as a 24-bit bottom-up bitmap (B, G, R; rows padded with zeros to 4 bytes); with
  // fileHeader the 14-byte file header and the 40-byte information header come first, with
  // infoHeader the information header alone. A picture type that this board model does not decode
  // gives black rows. False, with nothing written, without a complete frame or when the
  // destination holds fewer than DibBytes.
  bool ConvertToDib(std::span<std::uint8_t> destination, bool infoHeader, bool fileHeader) const;

  // The pixel bytes of the plug-in picture block (3 bytes Y, U, V per pixel, or the 2-byte pixels of
  // RGB565), 0 for picture types without a copy or without a complete frame; plus the 512-byte
  // header with withHeader.
  std::uint32_t PluginPictureBytes(bool withHeader) const;
  // Writes the plug-in picture block: the frame header, then PluginPictureBytes(false) bytes. False,
  // with nothing written, when the destination is smaller than PluginPictureBytes(true).
  bool CopyToPluginPicture(std::span<std::uint8_t> destination) const;

  // ConvertToDib without headers and CopyToPluginPicture in one pass: each source row is converted
  // into both while it is still in the cache. The same bytes as the two calls; false, with nothing
  // written, where either of them would fail. After each row, `rowsRead` (when given) is told how
  // many of the frame's bytes from Pixels() on have been read, so that it can search them while they
  // are still in the cache too.
  bool ConvertToDibAndPluginPicture(std::span<std::uint8_t> dib, std::span<std::uint8_t> block,
                                    const std::function<void(std::size_t)> &rowsRead = {}) const;

  // The value of one pixel for the Color Bar readout; (0, 0, 0) outside the frame or without one.
  CYUV GetPixelYuv(int x, int y) const;
  // Up to 8 rows of 8 raw bytes starting at pixel (x, y), in 8-byte slots; the rest stays zero.
  void DumpRawBytes(int x, int y, std::span<std::uint8_t, kDumpBytes> out) const;
  // The 8-bit display value of a 2-byte RAW sample as stored (first byte high).
  std::uint8_t RawSampleToByte(std::uint8_t first, std::uint8_t second) const;

  // How the pixels are decoded; see the class comment for who writes it when.
  pix::DisplaySettings format;

private:
  struct FreeDeleter {
    void operator()(std::uint8_t *p) const;
  };

  int BytesPerPixel() const { return pix::FrameBytesPerPixel(format.pictureType, format.boardModel); }
  // The pixels [offset, offset + count) when the buffer holds them, otherwise null.
  const std::uint8_t *At(std::uint64_t offset, std::uint64_t count) const;
  // True when a buffer holds a frame of at least one pixel in the current settings.
  bool Complete() const;
  // The 4:2:2 order of the plug-in copy and the readout, or none for other picture types.
  const Yuv422Order *PluginYuv422Order() const;
  // Whether the plug-in picture of `total` bytes (header included) is streamed past the cache: only
  // when it could not stay in the processor's last-level cache until a plug-in reads it.
  bool StreamsPluginPicture(std::uint32_t total) const;
  // One row of the plug-in picture from one source row; nothing for types without a copy. With
  // `stream`, 4:2:2 rows are streamed past the cache.
  void PluginPictureRow(bool stream, const std::uint8_t *src, std::uint8_t *out) const;
  // The bitmap row of source row `src`, padded with zeros; black unless `converts`. With `stream`,
  // the row's pixels are streamed past the cache (a bitmap far larger than the cache).
  void DibRow(const pix::BgrConverter &converter, bool converts, bool stream, const std::uint8_t *src,
              std::uint8_t *out, std::size_t stride) const;
  // True when `converter` decodes this frame's rows (the type is shown on this board model).
  bool DibConverts(const pix::BgrConverter &converter) const;
  // Bytes from one source row to the next.
  std::size_t SourceStride() const {
    return std::size_t{Width()} * static_cast<std::size_t>(BytesPerPixel());
  }

  FrameHeader header_{};
  std::uint32_t bufferSize_ = 0;
  std::unique_ptr<std::uint8_t, FreeDeleter> pixels_;
};

// The state of one of the store's buffers.
enum BufferState : std::int32_t {
  BUF_FREE = 0,        // never used; may be written
  BUF_FILLED = 1,      // a complete frame waits for the view
  BUF_WRITING = 2,     // the capture thread is filling it
  BUF_DISPLAYING = 3,  // the view is converting it
  BUF_DISPLAYED = 4,   // shown; may be written again; the newest serves snapshots and the readout
  BUF_HELD = 5,        // held for a clipboard copy or a bitmap save
};

// Three frame buffers between the capture thread (writer) and the user-interface thread (reader).
//
// The write and read indexes each go round 0, 1, 2 and never skip a buffer, so frames are shown in
// the order they were captured; the writer takes nothing while the buffer at its index waits for the
// view or is in the view's hands. Only the hand-over happens under the lock: a buffer's pixels are
// touched by the side whose state holds it (BUF_WRITING the capture thread; BUF_DISPLAYING and
// BUF_HELD the user-interface thread), never while the lock is held, except by PeekLastDisplayed.
class CFrameDataControl {
public:
  static constexpr unsigned kBuffers = 3;

  CFrameDataControl() = default;
  virtual ~CFrameDataControl() = default;
  CFrameDataControl(const CFrameDataControl &) = delete;
  CFrameDataControl &operator=(const CFrameDataControl &) = delete;

  // The buffer at the write index, now BUF_WRITING, when it is free or already shown; else null.
  CFrameData *TakeForWriting();
  // Ends the write: the buffer waits for the view and the write index moves on; a failed write (not
  // ok) frees the buffer and keeps the index, so the next frame goes into the same buffer. Does
  // nothing unless the buffer at the write index is being written.
  void MarkFilled(bool ok);

  // The buffer at the read index, now BUF_DISPLAYING, when it holds a filled frame; else null. The
  // read index stays until ReleaseDisplayed.
  CFrameData *TakeForDisplay();
  // Ends the display: the buffer is shown and the read index moves on. Does nothing unless the
  // buffer at the read index is being displayed.
  void ReleaseDisplayed();

  // Runs use(const CFrameData &) on the newest shown frame under the store's lock, so that the
  // capture thread cannot take and resize that buffer while it is read. Keep `use` short: it holds
  // the capture thread up. False, without a call, when no shown frame is there.
  template <class Use>
  bool PeekLastDisplayed(Use &&use) const {
    std::lock_guard lock(mutex_);
    const unsigned last = PreviousIndex(readIndex_);
    if (state_[last] != BUF_DISPLAYED) return false;
    use(static_cast<const CFrameData &>(frames_[last]));
    return true;
  }

  // The newest shown frame, now BUF_HELD so that the writer leaves it alone; null when none.
  CFrameData *HoldForSnapshot();
  // Gives the held frame back (BUF_DISPLAYED). Does nothing when no frame is held.
  void ReleaseHeld();

  BufferState State(unsigned index) const;
  unsigned WriteIndex() const;
  unsigned ReadIndex() const;

private:
  static unsigned PreviousIndex(unsigned index) { return (index + kBuffers - 1) % kBuffers; }

  std::array<CFrameData, kBuffers> frames_;
  std::array<BufferState, kBuffers> state_{BUF_FREE, BUF_FREE, BUF_FREE};
  mutable std::mutex mutex_;
  unsigned writeIndex_ = 0;
  unsigned readIndex_ = 0;
  unsigned heldIndex_ = 0;
};

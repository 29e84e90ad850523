// The update dialog's logic: USB controller (FX3) firmware, FPGA and combined-image updates, each
// confirmed, written with a progress popup, read back into a zeroed buffer and compared.
#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dru/module_tool.h"

namespace dru {

// The update dialog's buttons.
enum class UpdateButton { FpgaA, FpgaB, FpgaC, FpgaD, Fx3A, Fx3B, Fx3C, Fx3D, Multi };

// The flash offset of an image button for a board kind; nothing where the button does nothing.
std::optional<std::uint32_t> UpdateOffset(UpdateButton button, int kind);
// The open-file filter of a button.
const char *UpdateFilter(UpdateButton button);

// What a combined image's file name says: the updater version F and the USB controller version G
// after one of the known prefixes ("KEX_MIPI_102-215.multi": 102 and 215).
struct FileVersions {
  int updater = 0;
  int fx3 = 0;
};
std::optional<FileVersions> VersionsFromFileName(std::string_view fileName);
// The file name of a path: after the last '\' or '/'.
std::string_view FileNameOf(std::string_view path);
// The offset an ".rmulti" file names with the hexadecimal digits before its extension; nothing for a
// name without such digits, with an offset of 0 or one that is not a multiple of 0x10000. Files of
// other extensions go to offset 0.
std::optional<std::uint32_t> MultiOffsetFromFileName(std::string_view fileName);

// A zero-filled byte buffer. Small ones come from calloc; large ones (an image, its read-back) are
// a mapping of their own in 2 MiB pages where the system gives them: fresh zero pages, so no pass
// clears them, filled with a few faults instead of one per 4 KiB page, and given back whole.
class ZeroedBuffer {
public:
  explicit ZeroedBuffer(std::size_t size);
  ~ZeroedBuffer();
  ZeroedBuffer(ZeroedBuffer &&other) noexcept;
  ZeroedBuffer(const ZeroedBuffer &) = delete;
  ZeroedBuffer &operator=(const ZeroedBuffer &) = delete;
  ZeroedBuffer &operator=(ZeroedBuffer &&) = delete;

  std::uint8_t *data() { return data_; }
  const std::uint8_t *data() const { return data_; }
  std::size_t size() const { return size_; }
  void Shrink(std::size_t size) { size_ = std::min(size, size_); }
  bool operator==(const ZeroedBuffer &other) const;

private:
  std::uint8_t *data_;
  std::size_t size_;
  void *mapping_ = nullptr;  // the mapping that holds a large buffer
  std::size_t mappingBytes_ = 0;
};

// The progress popup and the wait cursor of the update dialog.
class CProgressPort {
public:
  virtual ~CProgressPort() = default;
  virtual void ShowPopup(unsigned stringId) = 0;  // shows the popup and the wait cursor
  virtual void ClosePopup() = 0;
  virtual void EndWait() = 0;  // removes the wait cursor
};

// What the update dialog shows when it opens.
struct UpdateDialogState {
  std::string libraryVersion;
  std::string fx3Version;   // "??????" when the board does not tell
  std::string fpgaVersion;  // "%x.%02x" of the binary-coded decimal version
  bool fx3A = true, fpgaA = true;
  bool fx3C = false, fx3D = false, fpgaC = false, fpgaD = false;
};

class CFlashUpdates {
public:
  CFlashUpdates(CModuleTool &tool, CProgressPort &progress);

  UpdateDialogState Init();
  // One button. True when the update was verified and the board closed: the dialog then ends.
  bool Run(UpdateButton button);

  // The board setting dialog's own update buttons: the default offsets, no remembered file, and a
  // combined image written whole without the file name's regions.
  enum class SettingDialogUpdate { Fpga, Fx3, Multi };
  bool RunFromSettingDialog(SettingDialogUpdate update);

  // The text of a failed step, added below the failure message so that the user knows how far
  // the update got.
  static std::string StepText(CZorUsbControl::FlashStep step, bool compare = false);

private:
  struct ImageJob {
    bool fpga;
    int offset;  // negative: the kind's default
    const char *filter;
    const char *iniKey;  // the remembered file, or none
  };
  bool ImageUpdate(const ImageJob &job);
  bool MultiUpdate(bool fromFileName);
  // The whole file, or nothing after message 12005.
  std::optional<ZeroedBuffer> ReadFile(const std::string &path);
  // Closes the popup and shows a failure message with the step it stopped at.
  void Fail(unsigned id, CZorUsbControl::FlashStep step, bool compare = false);
  // Closes the popup, shows the success message and closes the board; true when it closed.
  bool Succeed(unsigned id);

  CModuleTool &tool_;
  CProgressPort &progress_;
};

}  // namespace dru

// DRU Info: the board's live diagnostics, and the optional outside library that may show its own.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "dru/module_tool.h"

namespace dru {

// The diagnostics text of one tick, rebuilt from nothing: FPGA status registers for most models,
// the HDMI receiver's state for the "KEX-03" and "TAQ-03" models. Lines end with CR LF.
class CDruInfo {
public:
  static constexpr int kTimerId = 123;
  static constexpr int kPeriodMs = 1000;

  explicit CDruInfo(CZorUsbControl &usb) : usb_(usb) {}
  std::string Tick();

private:
  std::string GeneralTick();
  std::string HdmiTick();
  // An FPGA register of space A, most significant byte first. A failed read leaves the value of
  // the read before it, as the board's buffer does.
  std::uint32_t Fpga(std::uint32_t address);
  // A receiver register over I2C; a failed read leaves the byte read before it.
  std::uint8_t Receiver(int slave, std::uint32_t reg);
  std::string CustomCodeLine();

  CZorUsbControl &usb_;
  std::array<std::uint8_t, 4> word_{};
  std::uint8_t byte_ = 0;
};

// The outside library's dialog: "Plugin.so" in `folder`, exporting
//   extern "C" int ShowDialog(void *ownerHandle);
// which is called with a pointer to a variable holding the main window's handle.
enum class PluginOutcome { Shown, NoLibrary, LoadFailed, NoFunction };
inline constexpr const char *kInfoPluginName = "Plugin.so";
PluginOutcome ShowPluginDialog(const std::string &folder, void *ownerHandle);

}  // namespace dru

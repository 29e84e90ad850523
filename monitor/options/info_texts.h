// What the monitoring information dialogs show, computed from the board's status without a window.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zor_options.h"
#include "zor_usb_control.h"

namespace zormon {

// The fields shared by both dialogs and the model-specific ones; empty texts stay empty.
struct InfoFields {
  std::string cameraWidth, cameraHeight;           // 1013, 1014
  std::string cutX, cutY, cutWidth, cutHeight;     // 1032, 1033, 1015, 1016
  std::string frameWidth, frameHeight;             // 1017, 1018: empty while not monitoring
  std::string fpgaVersion, firmwareVersion;        // 1034, 1035
  std::string pll;                                 // 1037 of dialog 134
  std::string captionSuffix, boardName, tcbClock;  // dialog 104
  std::string mipiText;                            // 1029 of dialog 104
};

// The PLL state and frequency the main frame read from the board's register image.
struct PllState {
  int kind = 0;
  std::uint32_t kHz = 0;
};

// Dialog 134 (parallel boards).
InfoFields Zor09InfoFields(const CZorStatus &status, const CZOROptions::Rect &cutOut, bool monitoring,
                           const PllState &pll);

// Dialog 104 (MIPI boards): remembers the CSI-2 data types it has seen, each once in order, for the
// life of one dialog window.
class CDru06InfoState {
public:
  CDru06InfoState();
  InfoFields Fields(const CZorStatus &status, const CZOROptions::Rect &cutOut, bool monitoring);
  const std::vector<std::uint32_t> &SeenDataTypes() const { return seen_; }

private:
  std::map<std::uint32_t, std::string> names_;
  std::vector<std::uint32_t> seen_;
};

}  // namespace zormon

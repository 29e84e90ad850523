// Field texts of the monitoring information dialogs.
#include "info_texts.h"

#include <algorithm>
#include <cstdio>

namespace zormon {

namespace {

// Turns a board status snapshot into the strings the information dialogs display, without touching
// a widget. Both dialog-specific functions start from the same common fields and then add or
// format their own, mostly through a small printf wrapper. The parallel path keeps no state, while
// the MIPI path collects data types between calls, so one state object has to live across the
// refreshes of a dialog.
template <class... Args>
std::string Format(const char *format, Args... args) {
  char text[128];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// An empty cut-out stands for the whole camera picture. Otherwise the edges become sizes, so left
// 100 and right 740 give a width of 640. The frame size texts stay empty unless monitoring is set.
InfoFields CommonFields(const CZorStatus &status, const CZOROptions::Rect &cutOut, bool monitoring) {
  InfoFields f;
  const BoardStatus &s = status.boardStatus;
  const int cameraWidth = static_cast<int>(s.cameraWidth), cameraHeight = static_cast<int>(s.cameraHeight);
  f.cameraWidth = std::to_string(cameraWidth);
  f.cameraHeight = std::to_string(cameraHeight);
  if (cutOut.IsEmpty()) {
    f.cutX = "0";
    f.cutY = "0";
    f.cutWidth = f.cameraWidth;
    f.cutHeight = f.cameraHeight;
  } else {
    f.cutX = std::to_string(cutOut.left);
    f.cutY = std::to_string(cutOut.top);
    f.cutWidth = std::to_string(cutOut.right - cutOut.left);
    f.cutHeight = std::to_string(cutOut.bottom - cutOut.top);
  }
  if (monitoring) {
    f.frameWidth = std::to_string(static_cast<int>(status.frameHeader.frameWidth));
    f.frameHeight = std::to_string(static_cast<int>(status.frameHeader.frameHeight));
  }
  // The firmware version's three BCD digits.
  const std::uint32_t fw = s.firmwareVersion;
  // Bits above the third digit are masked off: 0x123 gives 1*100 + 2*10 + 3 = 123, shown as 1.23.
  const unsigned digits = ((fw >> 8) & 0xF) * 100 + ((fw >> 4) & 0xF) * 10 + (fw & 0xF);
  f.firmwareVersion = Format("%.02f", digits / 100.0);
  return f;
}

constexpr std::uint32_t kModelDru06 = 6;

}  // namespace

InfoFields Zor09InfoFields(const CZorStatus &status, const CZOROptions::Rect &cutOut, bool monitoring,
                           const PllState &pll) {
  InfoFields f = CommonFields(status, cutOut, monitoring);
  f.fpgaVersion = Format("%.02f", status.boardStatus.fpgaVersion / 100.0);
  // The frequency is padded to six digits, so 74250 reads 074250. A kind below 3 or model 6 gives
  // the question marks.
  f.pll = pll.kind >= 3 && status.boardInfo.model != kModelDru06 ? Format("%06d", static_cast<int>(pll.kHz))
                                                                 : "??";
  return f;
}

CDru06InfoState::CDru06InfoState()
    : names_{{0x1E, "YUV422 8 bit"}, {0x24, "RGB888"}, {0x2A, "RAW8"},  {0x2B, "RAW10"},
             {0x2C, "RAW12"},        {0x2D, "RAW14"},  {0x2E, "RAW16"}, {0x2F, "RAW20"}} {}

InfoFields CDru06InfoState::Fields(const CZorStatus &status, const CZOROptions::Rect &cutOut,
                                   bool monitoring) {
  InfoFields f = CommonFields(status, cutOut, monitoring);
  const std::uint32_t fpga = status.boardStatus.fpgaVersion;
  // Unlike the firmware digits, the low byte is one binary number: 0x0112 gives 100 + 18 = 118,
  // shown as 1.18.
  f.fpgaVersion = Format("%.02f", (((fpga >> 8) & 0xF) * 100 + (fpga & 0xFF)) / 100.0);
  const std::uint32_t id = status.boardInfo.idChars;
  // The lowest byte is printed first, so 0x44434241 reads 41,42,43,44.
  f.captionSuffix =
      Format(" CC:%02X,%02X,%02X,%02X", id & 0xFF, (id >> 8) & 0xFF, (id >> 16) & 0xFF, id >> 24);
  const int model = static_cast<int>(status.boardInfo.model);
  f.boardName = status.boardInfo.boardClass == 1   ? Format("DRU-%02d", model)
                : status.boardInfo.boardClass == 2 ? Format("ZOR-%02d", model)
                                                   : "??";
  const MipiInfo &m = status.mipiInfo;
  f.tcbClock = Format("%.3f", m.lineStatus * 16 / 1000.0);

  std::string text;
  for (int lane = 0; lane <= 4; ++lane)
    text +=
        Format("Lane%d:HS/LP Change Detected(%d)\r\n", lane, static_cast<int>((m.laneStatus >> lane) & 1));
  // Types outside names_ are not recorded, so the names_[type] lookup below cannot insert an empty
  // entry.
  if (names_.count(m.dataType) != 0 && std::find(seen_.begin(), seen_.end(), m.dataType) == seen_.end())
    seen_.push_back(m.dataType);
  text += "CSI2_DATA_TYPE:\r\n";
  for (std::uint32_t type : seen_) text += Format(" - 0x%02X %s\r\n", type, names_[type].c_str());
  // A zero period gives the formatter's text for an infinite rate.
  text += Format("TCB_FPS = %.3f\r\n", 1.0 / (m.framePeriod / 1000.0) * 1000.0);
  text += Format("TCB_DEPP = %d\r\n", static_cast<int>(m.width));
  text += Format("TCB_DEPR = %d\r\n", static_cast<int>(m.height));
  text += Format("TCB_MIPI_ERROR_1 = %02X\r\n", (m.embeddedLine >> 20) & 0xFF);
  text += Format("TCB_MIPI_ERROR_2 = %02X\r\n", (m.receiverStatus >> 16) & 0xFF);
  text += Format("MIPI CRC error bit[7:0] = %02X\r\n", m.errorCounters & 0xFF);
  f.mipiText = text;
  return f;
}

}  // namespace zormon

// ZORctl's board layer over ZORUSB20.
#include "ctl/zor_usb_control.h"

#include <cstdio>
#include <vector>

#include "startup/startup_sender.h"
#include "startup/word_list.h"

namespace {

// [high byte, low byte] of the register address in word mode, else its low byte.
std::vector<std::uint8_t> AddressBytes(std::uint32_t address, bool wordMode) {
  if (wordMode) return {static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
  return {static_cast<std::uint8_t>(address)};
}

}  // namespace

void CZorStatus::Copy(const BoardStatus &status) {
  const std::uint32_t words[kWords] = {status.status,       status.fpgaVersion,  status.firmwareVersion,
                                       status.runState,     status.reserved4,    status.cameraWidth,
                                       status.cameraHeight, status.windowWidth,  status.windowHeight,
                                       status.frameSize[0], status.frameSize[1], status.reserved11};
  for (std::size_t i = 0; i < kWords; ++i) words_[i] = words[i];
}

CZorUsbControl::CZorUsbControl(CZorUsb20Port &api) : api_(api) {
  api_.Init();
  Enumerate();
}

CZorUsbControl::~CZorUsbControl() {
  Close();
  api_.DeviceRelease();
  api_.End();
}

bool CZorUsbControl::Enumerate() {
  boardCount_ = 0;
  boardIds_.fill(0);
  const bool ok = Keep(api_.EnumDevice(&boardCount_, boardIds_.data()));
  // The id table has 16 entries whatever the count says.
  if (boardCount_ < 0) boardCount_ = 0;
  if (boardCount_ > static_cast<int>(kMaxBoards)) boardCount_ = static_cast<int>(kMaxBoards);
  return ok;
}

std::uint32_t CZorUsbControl::GetBoardId(int i) const {
  return i >= 0 && i < boardCount_ ? boardIds_[static_cast<std::size_t>(i)] : 0;
}

bool CZorUsbControl::SelectBoard(int i) {
  if (i < 0 || i >= boardCount_) return false;
  selectedId_ = boardIds_[static_cast<std::size_t>(i)];
  api_.DeviceSelect(selectedId_);
  return true;
}

bool CZorUsbControl::Open() {
  held_ = Keep(api_.Open(kKind));
  return held_;
}

bool CZorUsbControl::Close() {
  if (!held_) return true;
  held_ = false;
  return Keep(api_.Close(kKind));
}

bool CZorUsbControl::I2CWrite(int slave, std::span<const std::uint8_t> bytes, int stop) {
  return Keep(api_.I2COneBlockWrite(slave, static_cast<unsigned>(bytes.size()), stop, bytes.data()));
}

bool CZorUsbControl::I2CRead(int slave, std::span<std::uint8_t> buffer, int flag) {
  return Keep(api_.I2COneBlockRead(slave, static_cast<unsigned>(buffer.size()), flag, buffer.data()));
}

bool CZorUsbControl::I2CStop() { return Keep(api_.I2CStop()); }

bool CZorUsbControl::ReadRegisters(int slave, std::uint32_t address, std::span<std::uint8_t> buffer,
                                   bool wordMode, bool restart) {
  if (!Open()) return false;
  const int flag = restart ? kKeepBus : 0;
  const bool ok = I2CWrite(slave, AddressBytes(address, wordMode), flag) && I2CRead(slave, buffer, flag);
  // The failing call's code stays the one to report.
  const std::uint32_t code = lastResult_;
  Close();
  if (!ok) lastResult_ = code;
  return ok;
}

bool CZorUsbControl::WriteRegisters(int slave, std::uint32_t address, std::span<const std::uint8_t> data,
                                    bool wordMode) {
  if (!Open()) return false;
  const bool ok = WriteRegistersNoOpen(slave, address, data, wordMode);
  const std::uint32_t code = lastResult_;
  Close();
  if (!ok) lastResult_ = code;
  return ok;
}

bool CZorUsbControl::WriteRegistersNoOpen(int slave, std::uint32_t address,
                                          std::span<const std::uint8_t> data, bool wordMode) {
  std::vector<std::uint8_t> bytes = AddressBytes(address, wordMode);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return I2CWrite(slave, bytes, 0);
}

bool CZorUsbControl::WriteWordList(int slave, std::span<const std::uint16_t> words,
                                   startup::Sleeper &sleeper) {
  if (!Open()) return false;
  const bool ok = startup::RunWordList(
      words, [&](std::span<const std::uint8_t> bytes) { return I2CWrite(slave, bytes, 0); },
      [&](std::chrono::milliseconds duration) { return sleeper.SleepFor(duration); });
  const std::uint32_t code = lastResult_;
  Close();
  if (!ok) lastResult_ = code;
  return ok;
}

bool CZorUsbControl::ResetDevice() { return Keep(api_.DeviceReset()); }

bool CZorUsbControl::ReadStatus(bool quick) {
  if (quick) {
    int state = 0;
    const bool ok = Keep(api_.GetStatus2(&state));
    status_.SetStatusWord(static_cast<std::uint32_t>(state));
    return ok;
  }
  // Cleared first: the library writes only the words of the board's run state.
  BoardStatus status{};
  const bool ok = Keep(api_.GetStatus(&status));
  status_.Copy(status);
  return ok;
}

std::string CZorUsbControl::ResultText(std::uint32_t code) {
  switch (code) {
    case ZORUSB20_RET_NORMAL:
      return "正常終了";
    case ZORUSB20_RET_ERROR_OPEN:
      return "ZOR専用USB2.0ドライバをオープンできません";
    case ZORUSB20_RET_ERROR_DOUBLE_OPEN:
      return "同じアプリケーションからは二重にオープンできません";
    case ZORUSB20_RET_ERROR_NOT_OPEN:
      return "ドライバがオープンされていません。";
    case ZORUSB20_RET_ERROR_PARAM:
      return "引数に間違いがあります";
    case ZORUSB20_RET_ERROR_COM:
      return "ZORUSB20_RET_ERROR_COM";
    case ZORUSB20_RET_ERROR_NOIDLE:
      return "ZORUSB20_RET_ERROR_NOIDLE";
    case ZORUSB20_RET_ERROR_FMUPDATE_T:
      return "ZORUSB20_RET_ERROR_FMUPDATE_T";
    case ZORUSB20_RET_ERROR_FPUPDATE_T:
      return "ZORUSB20_RET_ERROR_FPUPDATE_T";
    case ZORUSB20_RET_ERROR_GSTS2_T:
      return "ZORUSB20_RET_ERROR_GSTS2_T";
    case ZORUSB20_RET_ERROR_MDATA_T:
      return "ZORUSB20_RET_ERROR_MDATA_T";
    case ZORUSB20_RET_ERROR_ZOR:
      return "ZORUSB20_RET_ERROR_ZOR";
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "Win32APIエラー：%x", code);
      return text;
    }
  }
}

std::string CZorUsbControl::StatusText(std::uint32_t code) {
  switch (code) {
    case 0x1:
      return " 正常終了";
    case 0x2:
      return " 正常終了 (保留フレーム/データあり)";
    case 0x3:
      return " 正常終了 (キャプチャが中止された)";
    case 0x11:
      return " ビジーでコマンドが実行できません";
    case 0x12:
      return " リカバリーモードのためコマンドが実行できません";
    case 0x13:
      return " I2Cコントローラアクティブ";
    case 0x101:
      return " コマンドが不正です";
    case 0x102:
      return " パラメータが不正です";
    case 0x103:
      return " パケットの発行シーケンスが不正です";
    case 0x601:
      return " I2CでスレーブからのACKを受信できずタイムアウトが発生しました";
    case 0x602:
      return " I2Cでプリタイムアウトが発生しました";
    case 0x603:
      return " I2Cでポストタイムアウトが発生しました";
    case 0xC01:
      return " USB通信時にエラーが発生しました";
    case 0xE01:
      return " モジュールデータが不正です";
    case 0xE02:
      return " フラッシュメモリーの消去に失敗しました";
    case 0xE03:
      return " フラッシュメモリーの書き込みに失敗しました";
    case 0xF01:
      return " 内部エラーが発生しました";
    case 0xF02:
      return " 内部リソースが不足して処理が実行できません";
    default:
      return "エラーが特定できません";
  }
}

// Message numbers and texts of Monitoring & Save.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zormon {

enum MonSaveMessage : int {
  kMsgMonSaveSettingCaption = 61209,
  kMsgMonSaveExecutingCaption = 61210,
  kMsgMonSaveMemory = 61211,
  kMsgMonSaveIndexOpen = 61212,
  kMsgMonSaveFrameOpen = 61213,
  kMsgMonSaveSaveEvent = 61214,
  kMsgMonSaveDisplayEvent = 61215,
  kMsgMonSaveFrameWrite = 61216,
  kMsgMonSaveSeconds = 61217,
  kMsgMonSaveFrames = 61218,
};

// The text of a message above, or of one of ZORMon's other messages that a run shows (the start
// failure 10005 and the unexpected monitoring error 10026); empty for other numbers.
std::string_view MonSaveMessageText(int id);

// Captions while a run goes on.
std::string MonSaveLostCaption(std::uint32_t frames, std::uint64_t lost);  // "Monitoring & Save LFNo. = ..."
std::string MonSaveOverrunCaption(std::uint32_t frames);                   // "Monitoring & Save Overrun ..."
// Shown at the end of a run that lost frames because saving fell behind the camera.
std::string MonSaveLostMessage(std::uint64_t lost);
// The list file's path and the frames it holds ("%u frames"): shown after the failure of a run
// that wrote frame files before it failed.
std::string MonSaveListText(const std::string &indexName, std::uint32_t frames);
// Shown at the end of a run whose frames all reached the files: 10015 "ファイル出力が完了しました"
// followed by the list's path and its frames.
std::string MonSaveDoneText(const std::string &indexName, std::uint32_t frames);

}  // namespace zormon

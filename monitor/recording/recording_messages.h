// Message numbers and texts of ZORMon's string table that its commands and dialogs show.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zormon {

// Numbers of ZORMon's string table; the main frame shows them in its "ZORMon" message box.
enum RecordingMessage : int {
  kMsgRecordingStartFailed = 10001,
  kMsgSaveAsTitle = 10002,
  kMsgOptionWhileRecording = 10003,
  kMsgBadValue = 10004,
  kMsgMonitoringStartError = 10005,
  kMsgInfoWhileRecording = 10007,
  kMsgNoFrameToSave = 10008,
  kMsgFileOpenFailed = 10009,
  kMsgFileWritten = 10015,
  kMsgFileNotWritten = 10016,
  kMsgViewerStartFailed = 10017,
  kMsgRecordingFailed = 10019,
  kMsgHardwareSettingUnreadable = 10021,
  kMsgSharedMemoryFailed = 10022,
  kMsgOddCutoutWidth = 10024,
  kMsgMonitoringUnexpected = 10026,
  kMsgBadRecordingTimeout = 10027,
  kMsgBadMonitoringTimeout = 10035,
};

// The text of a message above; empty for a number this table does not hold.
std::string_view RecordingMessageText(int id);

// The frames asked for that a recording could not keep, and the setting that limits them.
enum class FramesLimit { kBoardMemory, kSharedMemory };
std::string FramesNotKeptText(FramesLimit limit, std::uint32_t asked, std::uint64_t kept,
                              std::uint64_t megabytes);

// Pane 0 texts of the status bar.
inline constexpr std::string_view kPaneRecording = "Recording...";
inline constexpr std::string_view kPaneRecordingCompleted = "Recording was completed.";

}  // namespace zormon

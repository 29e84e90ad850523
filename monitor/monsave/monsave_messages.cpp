// Texts of Monitoring & Save.
#include "monsave_messages.h"

#include <cstdio>

#include "recording_messages.h"

namespace zormon {

// Supplies the texts that a Monitoring & Save run shows. Fixed texts are looked up by message
// number and come back as views of string literals, so they stay valid after the call. The
// captions and end messages that carry frame counts are built on each call with snprintf and
// returned as strings.
std::string_view MonSaveMessageText(int id) {
  switch (id) {
    case kMsgMonSaveSettingCaption:
      return "Monitoring && Save Setting";
    case kMsgMonSaveExecutingCaption:
      return "Monitoring & Save Executing";
    case kMsgMonSaveMemory:
      return "Memory allocate error";
    case kMsgMonSaveIndexOpen:
      return "FRMT file open error";
    case kMsgMonSaveFrameOpen:
      return "FRM file open error";
    case kMsgMonSaveSaveEvent:
      return "Save thread event create error";
    case kMsgMonSaveDisplayEvent:
      return "Display thread event create error";
    case kMsgMonSaveFrameWrite:
      return "FRM file write error";
    case kMsgMonSaveSeconds:
      return "The recording time can be input from 1 to 3600 seconds.";
    case kMsgMonSaveFrames:
      return "0 cannot be input to the number of recording frames.";
    default:
      // Numbers without a case above are answered by the recording messages, whose result is
      // passed on unchanged.
      return RecordingMessageText(id);
  }
}

std::string MonSaveLostCaption(std::uint32_t frames, std::uint64_t lost) {
  char text[96];
  // snprintf cuts off text that does not fit, but the longest numbers, 10 digits for the frames
  // and 20 for the lost count, fit in 96 bytes.
  std::snprintf(text, sizeof text, "Monitoring & Save LFNo. = %u Cnt=%llu", frames,
                static_cast<unsigned long long>(lost));
  return text;
}

std::string MonSaveOverrunCaption(std::uint32_t frames) {
  char text[96];
  std::snprintf(text, sizeof text, "Monitoring & Save Overrun Fno.= %u", frames);
  return text;
}

std::string MonSaveLostMessage(std::uint64_t lost) {
  char text[160];
  std::snprintf(text, sizeof text, "保存が間に合わず %llu フレームが失われました",
                static_cast<unsigned long long>(lost));
  return text;
}

std::string MonSaveListText(const std::string &indexName, std::uint32_t frames) {
  char count[32];
  std::snprintf(count, sizeof count, "%u frames", frames);
  // The path is joined as a string, so its length is not bound by the small buffer, which holds
  // just the count: 250 gives "250 frames" on the second line.
  return indexName + "\n" + count;
}

std::string MonSaveDoneText(const std::string &indexName, std::uint32_t frames) {
  return std::string(RecordingMessageText(kMsgFileWritten)) + "\n" + MonSaveListText(indexName, frames);
}

}  // namespace zormon

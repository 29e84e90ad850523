// Texts of the recording commands' messages.
#include "recording_messages.h"

namespace zormon {

std::string_view RecordingMessageText(int id) {
  switch (id) {
    case kMsgRecordingStartFailed:
      return "レコーディングを開始できませんでした";
    case kMsgSaveAsTitle:
      return "名前を付けて保存";
    case kMsgMonitoringStartError:
      return "モニタリング開始でエラーが発生しました";
    case kMsgNoFrameToSave:
      return "保存可能なフレームデータがありませんでした";
    case kMsgFileOpenFailed:
      return "ファイルのオープンに失敗しました";
    case kMsgFileWritten:
      return "ファイル出力が完了しました";
    case kMsgFileNotWritten:
      return "ファイルの出力に失敗しました";
    case kMsgViewerStartFailed:
      return "ZORViewの起動に失敗しました";
    case kMsgRecordingFailed:
      return "レコーディングに失敗しました";
    case kMsgSharedMemoryFailed:
      return "共有メモリの取得に失敗しました。";
    case kMsgMonitoringUnexpected:
      return "モニタリング中に予期せぬエラーが発生しました";
    default:
      return {};
  }
}

}  // namespace zormon

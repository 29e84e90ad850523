// Texts of the recording commands' messages.
#include "recording_messages.h"

namespace zormon {

// Supplies the Japanese texts for the recording messages. Fixed texts are looked up by id and
// returned as views of literals, which stay valid for the program's life. The text about missing
// frames is built on each call, because it carries numbers.
std::string_view RecordingMessageText(int id) {
  switch (id) {
    case kMsgRecordingStartFailed:
      return "レコーディングを開始できませんでした";
    case kMsgSaveAsTitle:
      return "名前を付けて保存";
    case kMsgOptionWhileRecording:
      return "レコーディング中にオプションの変更は出来ません";
    case kMsgBadValue:
      return "入力された値が不正です";
    case kMsgInfoWhileRecording:
      return "レコーディング中には起動出来ません";
    case kMsgHardwareSettingUnreadable:
      return "ハードウエアの設定を取得できませんでした";
    case kMsgOddCutoutWidth:
      return "Cutout SettingのWidthには偶数を指定してください";
    case kMsgBadRecordingTimeout:
      return "Recordingのタイムアウト時間の設定が不正です";
    case kMsgBadMonitoringTimeout:
      return "Monitoringのタイムアウト時間の設定が不正です";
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
      // An unknown id gives an empty view, so a caller can tell it from a real text.
      return {};
  }
}

std::string FramesNotKeptText(FramesLimit limit, std::uint32_t asked, std::uint64_t kept,
                              std::uint64_t megabytes) {
  const std::string a = std::to_string(asked), k = std::to_string(kept), mb = std::to_string(megabytes);
  if (limit == FramesLimit::kBoardMemory)
    return "指定された" + a + "フレームはボードの録画メモリ(" + mb + " MB)に入りきりません。記録されたのは" +
           k + "フレームです";
  // Asked 10, kept 7 and 256 MB give a text saying that ten frames do not fit 256 MB and seven
  // were handed over. Only this text adds advice, since the user can enlarge this memory in the
  // options.
  return "指定された" + a + "フレームはオプションのShared Memory Size(" + mb +
         " MB)に入りきりません。渡されたのは" + k +
         "フレームです。Shared Memory Sizeを大きくするか、フレーム数を減らしてください";
}

}  // namespace zormon

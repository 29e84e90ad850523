// DRUUpdater's English and Japanese string tables.
#include "dru/dru_strings.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace dru {
namespace {

// Looks up user messages by id in English or Japanese and works out which of the two a locale asks
// for. A table row keeps both texts beside their id, so a new message is one new row.
// LanguageForLocale turns a locale name into a Language, SetLanguage stores a choice for the whole
// process and CurrentLanguage returns it. String works from the language it is handed and does not
// consult the stored one itself.
struct Entry {
  // Must be unique: the search stops at the first match, so a second row with the same id would
  // never be shown.
  unsigned id;
  // Neither text may be null, because String builds a std::string from whichever pointer it picks.
  const char *english;
  const char *japanese;
};

// The English texts are the program's own, spelling included; both tables have the same ids.
constexpr Entry kTable[] = {
    {kMsgEmptySlave, "Error: Invalid Slave Address.", "エラー：I2C スレーブアドレスが設定されていません。"},
    {kMsgEmptySubAddress, "Error: Invalid Sub Address", "エラー：サブアドレスが設定されていません。"},
    {kMsgEmptyWriteValue, "Error: Invalid Write Value.", "エラー：書き込み値が設定されていません。"},
    {kMsgReadCountsNotPositive, "Error: Invalid Read Counts. Set Read Counts more than 0.",
     "エラー：読み出し数が正しくありません。1 以上の値を設定してください。"},
    {kMsgInvalidSlave, "Error: Invalid Slave Address.",
     "エラー：I2C スレーブアドレスに使用できない文字が含まれています。"},
    {kMsgInvalidSubAddress, "Error: Invalid Sub Address.",
     "エラー：サブアドレスに使用できない文字が含まれています。"},
    {kMsgInvalidWriteValue,
     "Error: Invalid Write Value. Alphanumeric and comma are allowable as Write Value.",
     "エラー：書き込み値に使用できない文字が含まれています。書き込み値には英数字とカンマが使用できます。"},
    {kMsgInvalidReadCounts, "Error: Invalid Read Counts. ",
     "エラー：読み出し数に使用できない文字が含まれています。"},
    {kMsgReadFailed, "Read camera register failed.\nRetry or restart the application and board.",
     "カメラレジスタの読み出しに失敗しました。\n再度実行するか、アプリケーションとボードを再起動してください"
     "。"},
    {kMsgWriteFailed, "Set camera register failed.\n Retry or restart the application and board.",
     "カメラレジスタの設定に失敗しました。\n再度実行するか、アプリケーションとボードを再起動してください。"},
    {kMsgSendFailed, "Initialize camera register failed.\nRetry or restart the application and board.",
     "カメラレジスタの初期化に失敗しました。\n再度実行するか、アプリケーションとボードを再起動してください"
     "。"},
    {kMsgReadSettingFailed, "Read setting from SPI-ROM failed.\nComfirm connection between board and PC.",
     "SPI-ROM からの設定の読み出しに失敗しました。\nボードと PC の接続を確認してください。"},
    {kMsgWriteSettingFailed, "Write setting from SPI-ROM failed.\nComfirm connection between board and PC.",
     "SPI-ROM への設定の書き込みに失敗しました。\nボードと PC の接続を確認してください。"},
    {kMsgUpdateFailed, "Update failed.\nRetry update without disconnecting the board.",
     "アップデートに失敗しました。\nボードを接続したまま、再度アップデートを実行してください。"},
    {kMsgFx3VersionFailed, "Failed to get FX3 Version Failed.", "FX3 のバージョンを取得できませんでした。"},
    {kMsgBootMemoryInfoFailed, "Failed to get boot memory information of FX3.",
     "FX3 のブートメモリ情報を取得できませんでした。"},
    {kMsgFx3VerifyFailed, "Failed to verify FX3 update.\nRetry update without disconnecting the board.",
     "FX3 "
     "アップデートの確認（Verify）に失敗しました。\nボードを接続したまま、再度アップデートを実行してください"
     "。"},
    {kMsgFpgaUpdateFailed, "Failed to update FPGA.\nRetry update without disconnecting the board.",
     "FPGA のアップデートに失敗しました。\nボードを接続したまま、再度アップデートを実行してください。"},
    {kMsgFpgaVerifyFailed, "Failed to verify FPGA update.\nRetry update without disconnecting the board.",
     "FPGA "
     "アップデートの確認（Verify）に失敗しました。\nボードを接続したまま、再度アップデートを実行してください"
     "。"},
    {kMsgInvalidOffset, "Error: Invalid offset address.", "エラー：オフセットアドレスが正しくありません。"},
    {kMsgPlaceholder, "a", "a"},
    {kMsgReadingSettingFile, "Reading setting file...", "設定ファイルを読み込んでいます..."},
    {kMsgSending, "Applying setting file into camera register.",
     "設定ファイルをカメラレジスタに適用しています。"},
    {kMsgCompleted, "Completed.", "完了しました。"},
    {kMsgNone, "None", "なし"},
    {kMsgBoardNotFound, "Not Found DRU-03, Connect DRU-03 or PowerUp DRU-03",
     "DRU-03 が見つかりません。DRU-03 を接続するか、電源を入れてください。"},
    {kMsgFileOpenFailed, "Failed to open setting file. Confirm whether the file exists.",
     "設定ファイルを開けませんでした。ファイルが存在するか確認してください。"},
    {kMsgFileReadFailed, "Failed to read setting file. Confirm the file format.",
     "設定ファイルを読み込めませんでした。ファイルの形式を確認してください。"},
    {kMsgUpdatingFx3,
     "Updating FX3 firmware. Please wait for a while.\n\nDo not disconnect USB cable until next dialog is "
     "shown.",
     "FX3 ファームウェアをアップデートしています。しばらくお待ちください。\n\n次のダイアログが表示されるまで "
     "USB "
     "ケーブルを抜かないでください。"},
    {kMsgFx3Updated, "Updating FX3 firmware succeeded.\nDisconnect USB cable to restart the board.",
     "FX3 ファームウェアのアップデートが完了しました。\nUSB ケーブルを抜いてボードを再起動してください。"},
    {kMsgUpdatingFpga,
     "Updating FPGA. Please wait for a while.\n\nDo not disconnect USB cable until next dialog is shown.",
     "FPGA をアップデートしています。しばらくお待ちください。\n\n次のダイアログが表示されるまで USB "
     "ケーブルを抜かないでください。"},
    {kMsgFpgaUpdated, "Updating FPGA succeeded.\nDisconnect USB cable to restart the board.",
     "FPGA のアップデートが完了しました。\nUSB ケーブルを抜いてボードを再起動してください。"},
    {kMsgConfirmFx3, "Click OK to update FX3 Firmware.",
     "FX3 ファームウェアをアップデートするには OK をクリックしてください。"},
    {kMsgConfirmFpga, "Click OK to update FPGA.", "FPGA をアップデートするには OK をクリックしてください。"},
};

// Holds English until SetLanguage is called. It is atomic, so one thread can change the language
// while another reads it.
std::atomic<Language> g_language{Language::English};

}  // namespace

// Anything other than Japanese ends up as English, including an empty name and the "C" locale. The
// whole language part has to match: "jav_ID" is cut to "jav" and gives English, while "JA-jp" is
// cut to "JA", lowered to "ja" and gives Japanese.
Language LanguageForLocale(std::string_view localeName) {
  // "ja", "ja_JP", "ja_JP.UTF-8", "ja-JP": the language is the part before '_', '-', '.' or '@'.
  const std::size_t end = localeName.find_first_of("_-.@");
  // Without a separator end is npos, and substr then takes the whole name, which is how a plain
  // "ja" gets through.
  std::string language(localeName.substr(0, end));
  // The lambda takes an unsigned char because tolower is undefined for negative values, which a
  // plain char can have for bytes above 0x7F.
  std::transform(language.begin(), language.end(), language.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return language == "ja" ? Language::Japanese : Language::English;
}

// Affects later readers of CurrentLanguage only; strings handed out earlier are copies and keep
// the language they were made in.
void SetLanguage(Language language) { g_language = language; }

Language CurrentLanguage() { return g_language; }

// A linear search, so the order of the rows does not matter. The text is returned as a copy that
// the caller may extend, as CFlashUpdates::Fail does when it appends the failed step.
std::string String(unsigned id, Language language) {
  for (const Entry &entry : kTable)
    if (entry.id == id) return language == Language::Japanese ? entry.japanese : entry.english;
  // An unknown id is no error here: the caller gets an empty string, so a forgotten table row
  // shows up as a message without text.
  return {};
}

}  // namespace dru

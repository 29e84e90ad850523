// ZORView's own texts: string-table entries, fixed messages and the file filters.
#pragma once

namespace zorview {

inline constexpr const char *kAppName = "ZORView";  // string 57344: title, ini section, instance lock

// String table.
inline constexpr const char *kTextAnalyzing = "The dat file is analyzed.";                  // 12001
inline constexpr const char *kTextNotEffective = "It is not an effective file.";            // 10004
inline constexpr const char *kTextHandOverFailed = "ZORMonからのデータ取得に失敗しました";  // 12012
inline constexpr const char *kTextAnalyzeAgain = "データを再度解析しますか？";             // 12013
inline constexpr const char *kTextOpenTitle = "ファイルを開く";                            // 12014
inline constexpr const char *kTextFileTooLarge = "ファイルのサイズが大きすぎます。";        // 12015
inline constexpr const char *kTextNoFrameToExport = "出力できるフレームがありません。";      // 10039
inline constexpr const char *kTextExportFailed = "ファイルの出力に失敗しました。";          // 10040
inline constexpr const char *kTextSnapshotFailed = "ファイルの保存に失敗しました";          // 32794

// Fixed texts.
inline constexpr const char *kTextDatNotRead = "The DAT file is not read yet.";
inline constexpr const char *kTextChooseOutputFolder = "出力フォルダを選択してください";
inline constexpr const char *kTextSaveAs = "名前を付けて保存";
inline constexpr const char *kTextAboutCaption = "ZORViewのﾊﾞｰｼﾞｮﾝ情報";
inline constexpr const char *kTextAboutNotice = "Recording viewer of the ZOR capture board suite";

// "Supported Format (*.frm; ...)|*.frm;...|" as Qt writes a filter.
inline constexpr const char *kOpenFilter =
    "Supported Format (*.frm; *.avi; *.avit; *.frmt; *.raw; *.bw; *.dat) "
    "(*.frm *.frmt *.avi *.avit *.raw *.bw *.dat)";
inline constexpr const char *kKexFilter = "KEX Setting File (*.kex) (*.kex)";
inline constexpr const char *kBitmapFilter = "Bitmap File (*.bmp) (*.bmp)";

// Text constants of the viewer's common header that nothing reads.
inline constexpr const char *kKexGeneratorName = "KEXGenerator";
inline constexpr const char *kSharedKexDataName = "SharedKEXData";
inline constexpr const char *kSharedViewDataName = "SharedViewData";
inline constexpr const char *kBitWidthTexts[] = {"0", "1", "2", "4", "8", "10", "12", "16", "32"};

// The viewer's mappings.
inline constexpr const char *kViewOnlyMappingName = "SharedViewOnly";
inline constexpr const char *kViewMappingName = "SharedView";
inline constexpr const char *kMonitorRecordingMappingName = "SharedMonr";
// The recording viewed: a header and 256 MiB of samples, the largest recording ZORMon saves, so that
// such a file is read whole (readers take the mapping's real size).
inline constexpr int kViewOnlyMappingBytes = 0x1000003C;
inline constexpr int kViewMappingBytes = 0x4000000;       // 64 MiB: the frame shown, for plug-ins

}  // namespace zorview

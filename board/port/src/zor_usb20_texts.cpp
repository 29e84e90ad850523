// Texts of the ZORUSB20 result codes and of the board's status codes, as the programs show them.
#include "zor_usb20_texts.h"

#include <cstdio>

#include "ZORUSB20.h"

// Turns numeric codes into the texts shown to the user, through two separate switches that keep no
// state and return a fresh string each time. Library results and board status codes are different
// number ranges, so a code must go to the function for its own range. A value that neither switch
// knows still gives a text, never an empty string.
std::string ZorUsb20ResultText(std::uint32_t code) {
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
      // The text has 12 characters before the number, and a 32-bit value adds at most 8 hex
      // digits, so 64 bytes are enough even at four bytes a character. The digits are lower case
      // without a prefix: 0x1F ends the text as "1f".
      char text[64];
      std::snprintf(text, sizeof text, "Win32APIエラー：%x", code);
      return text;
    }
  }
}

// Compares the whole value, so the caller must mask off the other bits of the status word first:
// 0x601 finds its I2C text, but 0x10601 falls to the default.
std::string ZorUsb20StatusText(std::uint32_t code) {
  switch (code) {
    // The known texts begin with a space, so they can follow other text directly; the default text
    // does not.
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
    // Zero also ends here, because normal completion is 0x1 and not 0.
    default:
      return "エラーが特定できません";
  }
}

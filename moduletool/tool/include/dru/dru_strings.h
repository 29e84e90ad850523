// DRUUpdater's string tables: the English and the Japanese text of every message id.
#pragma once
#include <string>
#include <string_view>

namespace dru {

enum StringId : unsigned {
  kMsgEmptySlave = 10000,
  kMsgEmptySubAddress = 10001,
  kMsgEmptyWriteValue = 10002,
  kMsgReadCountsNotPositive = 10003,
  kMsgInvalidSlave = 10004,
  kMsgInvalidSubAddress = 10005,
  kMsgInvalidWriteValue = 10006,
  kMsgInvalidReadCounts = 10007,
  kMsgReadFailed = 10008,
  kMsgWriteFailed = 10009,
  kMsgSendFailed = 10010,
  kMsgReadSettingFailed = 10011,
  kMsgWriteSettingFailed = 10012,
  kMsgUpdateFailed = 10013,
  kMsgFx3VersionFailed = 10014,
  kMsgBootMemoryInfoFailed = 10015,
  kMsgFx3VerifyFailed = 10016,
  kMsgFpgaUpdateFailed = 10017,
  kMsgFpgaVerifyFailed = 10018,
  kMsgInvalidOffset = 10019,
  kMsgPlaceholder = 10020,
  kMsgReadingSettingFile = 12000,
  kMsgSending = 12001,
  kMsgCompleted = 12002,
  kMsgNone = 12003,
  kMsgBoardNotFound = 12004,
  kMsgFileOpenFailed = 12005,
  kMsgFileReadFailed = 12006,
  kMsgUpdatingFx3 = 12007,
  kMsgFx3Updated = 12008,
  kMsgUpdatingFpga = 12009,
  kMsgFpgaUpdated = 12010,
  kMsgConfirmFx3 = 12011,
  kMsgConfirmFpga = 12012,
};

enum class Language { English, Japanese };

// The table a locale name picks ("ja_JP.UTF-8", "ja"): Japanese for the Japanese language, English
// for every other.
Language LanguageForLocale(std::string_view localeName);

// The program's table, chosen once at start-up; English until then.
void SetLanguage(Language language);
Language CurrentLanguage();

// The UTF-8 text of `id` in a table; empty for an id the tables do not have.
std::string String(unsigned id, Language language);
inline std::string String(unsigned id) { return String(id, CurrentLanguage()); }

}  // namespace dru

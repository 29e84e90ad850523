// ZORctl's string table: the texts of its messages, popup and board list.
#pragma once
#include <string>

namespace ctl {

enum StringId : unsigned {
  kInputSlaveAddress = 10000,
  kInputSubAddress = 10001,
  kInputWriteValue = 10002,
  kReadCountsNotPositive = 10003,
  kInvalidSlaveAddress = 10004,
  kInvalidSubAddress = 10005,
  kInvalidWriteValue = 10006,
  kInvalidReadCounts = 10007,
  kI2CReadError = 10008,
  kI2CWriteError = 10009,
  kStartupSendError = 10010,
  kStartupReadError = 12000,
  kStartupSending = 12001,
  kStartupSendingOk = 12002,
  kNoBoard = 12003,
  kBoardNotFound = 12004,
  kStartupOpenError = 12005,
  kStartupReadError2 = 12006,
};

// The text of `id`, empty for an id the table does not have.
std::string String(unsigned id);

// Texts of the window that are not in the string table.
inline constexpr const char *kAppName = "ZORctl";
inline constexpr const char *kOpenFileTitle = "ファイルを開く";
inline constexpr const char *kOpenFileFilter =
    "Text and Initialize File (*.txt,*.ini)|*.txt;*.ini|CSV File (*.csv)|*.csv|ALL File (*.*)|*.*|";

}  // namespace ctl

// Win32-style error numbers that the board library and its callers exchange.
#pragma once
#include <cstdint>

namespace plat {

using ErrorCode = std::uint32_t;

inline constexpr ErrorCode kErrorSuccess = 0;
inline constexpr ErrorCode kErrorFileNotFound = 2;
inline constexpr ErrorCode kErrorAccessDenied = 5;
inline constexpr ErrorCode kErrorInvalidHandle = 6;
inline constexpr ErrorCode kErrorNotEnoughMemory = 8;
inline constexpr ErrorCode kErrorGenFailure = 31;
inline constexpr ErrorCode kErrorInvalidParameter = 87;
inline constexpr ErrorCode kErrorSemTimeout = 121;           // a request ran out of time
inline constexpr ErrorCode kErrorInsufficientBuffer = 122;
inline constexpr ErrorCode kErrorAlreadyExists = 183;
inline constexpr ErrorCode kErrorNoMoreItems = 259;
inline constexpr ErrorCode kErrorOperationAborted = 995;     // cancelled by CancelIo
inline constexpr ErrorCode kErrorIoPending = 997;
inline constexpr ErrorCode kErrorDeviceNotConnected = 1167;  // unplugged or gone

// Short English name of a code, for logs and test messages ("ERROR_SEM_TIMEOUT").
const char *ErrorName(ErrorCode code);

}  // namespace plat

// Names of the Win32-style error numbers.
#include "platform/errors.h"

namespace plat {

// Turns an error code into its symbolic name through one switch over string literals, so the
// pointer stays valid for the whole run and the caller must not free it.
const char *ErrorName(ErrorCode code) {
  switch (code) {
    case kErrorSuccess: return "ERROR_SUCCESS";
    case kErrorFileNotFound: return "ERROR_FILE_NOT_FOUND";
    case kErrorAccessDenied: return "ERROR_ACCESS_DENIED";
    case kErrorInvalidHandle: return "ERROR_INVALID_HANDLE";
    case kErrorNotEnoughMemory: return "ERROR_NOT_ENOUGH_MEMORY";
    case kErrorGenFailure: return "ERROR_GEN_FAILURE";
    case kErrorInvalidParameter: return "ERROR_INVALID_PARAMETER";
    case kErrorSemTimeout: return "ERROR_SEM_TIMEOUT";
    case kErrorInsufficientBuffer: return "ERROR_INSUFFICIENT_BUFFER";
    case kErrorAlreadyExists: return "ERROR_ALREADY_EXISTS";
    case kErrorNoMoreItems: return "ERROR_NO_MORE_ITEMS";
    case kErrorOperationAborted: return "ERROR_OPERATION_ABORTED";
    case kErrorIoPending: return "ERROR_IO_PENDING";
    case kErrorDeviceNotConnected: return "ERROR_DEVICE_NOT_CONNECTED";
    // A code without a case above ends here, so the result is never null, but different unlisted
    // codes give the same text; a new code needs its own case to be told apart.
    default: return "ERROR_UNKNOWN";
  }
}

}  // namespace plat

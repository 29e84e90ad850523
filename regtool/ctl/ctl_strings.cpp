// ZORctl's string table.
#include "ctl/ctl_strings.h"

namespace ctl {

// Turns a message id into its fixed text with a single switch, holding no state and building a new
// string on each call. Ids and texts are tied together only by the cases here, so a new id in the
// enum needs its own case. Without one it falls through to the default and the message box shows
// no text.
std::string String(unsigned id) {
  switch (id) {
    case kInputSlaveAddress:
      return "Input Slave Address!!";
    case kInputSubAddress:
      return "Input Sub Address!!";
    case kInputWriteValue:
      return "Input Write Value!!";
    // For a count that was read as a number but is zero or less, such as "-3". Text that is not a
    // number, or a count above kMaxReadCount, gets kInvalidReadCounts.
    case kReadCountsNotPositive:
      return "Invalid Read Counts!! cnt > 0";
    case kInvalidSlaveAddress:
      return "Invalid Slave Address!!";
    case kInvalidSubAddress:
      return "Invalid Sub Address!!";
    case kInvalidWriteValue:
      return "Invalid Write Value!!";
    case kInvalidReadCounts:
      return "Invalid Read Counts!!";
    case kI2CReadError:
      return "I2C Read error";
    case kI2CWriteError:
      return "I2C Write error";
    case kStartupSendError:
      return "Camera startup file send error";
    case kStartupReadError:
      return "Camera startup file read error";
    case kStartupSending:
      return "Now Camera startup file sending";
    case kStartupSendingOk:
      return "Camera startup file sending OK";
    case kNoBoard:
      return "None";
    case kBoardNotFound:
      return "Not Found ZOR-06, Connect ZOR-06 or PowerUp ZOR-06";
    case kStartupOpenError:
      return "Camera startupfile open error";
    case kStartupReadError2:
      return "Camera startup file read error2";
    default:
      return {};
  }
}

}  // namespace ctl

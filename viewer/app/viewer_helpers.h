// ZORView's own helpers: message boxes that join a text and a string-table text, the text of the last
// system error and its variant of the recording-header reader.
#pragma once
#include <string>

#include "formats/dat_format.h"

namespace zorview {

// Message box types and answers, as the callers pass and read them.
enum MessageBoxType : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_YESNO = 0x4,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONINFORMATION = 0x40,
};
enum MessageBoxAnswer : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// A message box of a given type; the program shows a real one, tests answer themselves.
class CTypedMessageBoxPort {
public:
  virtual ~CTypedMessageBoxPort() = default;
  virtual int Show(const std::string &text, unsigned type) = 0;
};

// The viewer's string table: the text of `id`, empty for an id it does not hold.
std::string LoadViewerString(int id);

// The text, a line feed and the string `stringId` (none when it is 0), in a box of `type`; type 0 is
// OK with the exclamation icon (Warning) or the information icon (Info). The box's answer.
int ShowMessageWarning(CTypedMessageBoxPort &boxes, int stringId, const std::string &text, unsigned type);
int ShowMessageInfo(CTypedMessageBoxPort &boxes, int stringId, const std::string &text, unsigned type);

// out = the system's text of the last error (errno); returns that error number.
unsigned long GetLastErrorText(std::string &out);

// The 60-byte recording header at the start of a file: 1 when it was read whole, 0 otherwise (also
// when the file cannot be opened).
int ReadDatHeaderFromFile(const std::string &path, DatHeader &out);

}  // namespace zorview

// The message boxes through which the common helpers report failures.
//
// Programs install one that shows a box with an OK button and the exclamation icon; tests pass a
// recorder, so that the logic runs without anyone clicking.
#pragma once
#include <string>

class CMessageBoxPort {
public:
  virtual ~CMessageBoxPort() = default;
  // Shows the text and returns when the user has acknowledged it.
  virtual void ShowExclamation(const std::string &text) = 0;
};

// The port the helpers use when none is passed: the one installed last, or one that writes the
// text to standard error while none is installed.
CMessageBoxPort &DefaultMessageBoxes();
// Installs the program's port; null restores the standard-error one. The port must outlive its use.
void SetDefaultMessageBoxes(CMessageBoxPort *port);

// What DRUUpdater's logic needs of windows: message boxes, the open-file dialog and waits.
//
// The program installs Qt forms of these; tests pass recorders, so the logic runs without anyone
// clicking and without waiting.
#pragma once
#include <chrono>
#include <optional>
#include <string>

namespace dru {

enum class Icon { Default, Information, Exclamation, Error, Question };
enum class Buttons { Ok, OkCancel, YesNo };
enum class Answer { Ok, Cancel, Yes, No };

struct MessageRequest {
  std::string text;
  std::string caption;  // empty: the application name
  Icon icon = Icon::Default;
  Buttons buttons = Buttons::Ok;
  bool owned = true;  // false: a box without an owner window
};

// The icon a box shows when its request names none: exclamation for OK boxes, question for Yes/No.
Icon EffectiveIcon(const MessageRequest &request);

class CMessagePort {
public:
  virtual ~CMessagePort() = default;
  // Shows the box and returns the button the user chose (Cancel or No when the box was closed).
  virtual Answer Show(const MessageRequest &request) = 0;
};

class CFileChooser {
public:
  virtual ~CFileChooser() = default;
  // An existing file the user chose, or nothing. `filter` has the form
  // "Text (*.txt,*.ini)|*.txt;*.ini|ALL File (*.*)|*.*||"; `initialPath` may be empty.
  virtual std::optional<std::string> ChooseFileToOpen(const std::string &title, const std::string &filter,
                                                      const std::string &initialPath) = 0;
};

class CWaiter {
public:
  virtual ~CWaiter() = default;
  virtual void Wait(std::chrono::milliseconds duration) = 0;
};

}  // namespace dru

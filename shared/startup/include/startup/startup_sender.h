// Sends a camera startup file to the board on a worker thread and reports how it ended.
//
// One send: open the board, check the slave address text, read the file, run it line by line,
// close the board. The result names the messages the tool shows (ids of its string table, shared
// by ZORctl and DRUUpdater); no widget is touched from the worker thread.
//
// A dialog drives it with the message popup, whose close request may come before it is shown:
//   sender.Start(request, {progress, [this](const SendResult &r) {
//     popup.PostClose();
//     QMetaObject::invokeMethod(this, [this, r] { ShowNotices(r.Notices()); }, Qt::QueuedConnection);
//   }});
//   popup.DoModal(kMsgSending);
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "startup/startup_file.h"

namespace startup {

// Message ids of the tools' string tables.
inline constexpr int kMsgEmptySlave = 10000;     // "Input Slave Address!!"
inline constexpr int kMsgInvalidSlave = 10004;   // "Invalid Slave Address!!"
inline constexpr int kMsgSendError = 10010;      // "Camera startup file send error"
inline constexpr int kMsgSending = 12001;        // the popup's text during a send
inline constexpr int kMsgBoardNotFound = 12004;  // "Not Found ZOR-06, ..."
inline constexpr int kMsgFileOpenError = 12005;  // "Camera startupfile open error"
inline constexpr int kMsgFileEmpty = 12006;      // "Camera startup file read error2"

// The board as the sender uses it: opened once for the whole file.
class Board {
public:
  virtual ~Board() = default;
  virtual bool Open() = 0;
  virtual bool Write(const RegisterWrite &write) = 0;
  virtual bool Close() = 0;
};

// Where the file's waits are spent. Interrupt makes the wait under way, and every later one until
// Reset, return false at once; it may be called from any thread.
class Sleeper {
public:
  virtual ~Sleeper() = default;
  virtual bool SleepFor(std::chrono::milliseconds duration) = 0;
  virtual void Interrupt() = 0;
  virtual void Reset() = 0;
};

// Sleeps on the steady clock.
class SteadySleeper : public Sleeper {
public:
  bool SleepFor(std::chrono::milliseconds duration) override;
  void Interrupt() override;
  void Reset() override;

private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool interrupted_ = false;
};

struct SenderConfig {
  Format format = kRegisterToolFormat;
  int closeAttempts = 1;  // DRUUpdater tries a failing close once more
};

struct SendRequest {
  std::string path;
  std::string slaveText;  // the "I2C Slave Address" field as typed
  bool wordAddress = false;
};

enum class SendOutcome {
  Completed,
  Stopped,
  BoardNotFound,  // the board did not open
  EmptySlave,
  InvalidSlave,
  FileOpenFailed,
  FileEmpty,
  NothingRecognised,  // the file ran to its end without a keyword or number in it
  LineFailed,         // a malformed line or a failed write: `run` tells which line
};

// One message of a result: a string-table id, or (id 0) the literal text of a failed line,
// "Line %d: %s" of its number and the line (as Printable shows it, up to 160 characters), then on
// a line of its own why it failed; shown with the caption "Error".
struct Notice {
  int stringId = 0;
  std::string text;
  bool operator==(const Notice &) const = default;
};

struct SendResult {
  SendOutcome outcome = SendOutcome::Completed;
  RunResult run;             // how the walk through the file ended, when it started
  bool closeFailed = false;  // the board did not close after the send

  // The messages to show, in order; none for a completed or stopped send.
  std::vector<Notice> Notices() const;
};

// The slave address of the dialog's field: hexadecimal ("0x" allowed), a 7-bit address.
// Sets `messageId` to 10000 (empty) or 10004 (anything else that is not such an address).
std::optional<std::uint8_t> ParseSlaveText(std::string_view text, int &messageId);

// Runs one send on the calling thread. `stop` is read between lines; `progress` gets the number
// of the last line that ran and the file's line count, whenever the percentage done changes.
SendResult SendStartupFile(const SendRequest &request, const SenderConfig &config, Board &board,
                           Sleeper &sleeper, const std::atomic<bool> &stop,
                           const std::function<void(int line, int lineCount)> &progress = {});

// Runs sends on a worker thread, one at a time. The callbacks run on the worker thread; Start, Stop
// and Join are called from one controlling thread (the dialog's).
class Sender {
public:
  struct Callbacks {
    std::function<void(int line, int lineCount)> progress;
    std::function<void(const SendResult &)> finished;  // exactly once per started send
  };

  Sender(Board &board, Sleeper &sleeper, SenderConfig config = {});
  ~Sender();  // stops a send under way and waits for it
  Sender(const Sender &) = delete;
  Sender &operator=(const Sender &) = delete;

  // False while a send is still running, and when called from a callback of the last send.
  // `finished` must not wait for the controlling thread: Start and the destructor join the worker.
  bool Start(SendRequest request, Callbacks callbacks);
  bool Running() const { return running_; }
  // Ends a running send before its next line or in its current wait; the board is still closed.
  void Stop();
  // Waits until the worker thread of the last send has ended.
  void Join();

private:
  Board &board_;
  Sleeper &sleeper_;
  SenderConfig config_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace startup

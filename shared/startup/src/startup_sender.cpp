// Camera startup file sender: board, slave address and file checks around the interpreter.
#include "startup/startup_sender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace startup {
namespace {

// A failed line as a message shows it, so that the reason after it stays in view.
constexpr std::size_t kShownLineLength = 160;

// The whole file, or nothing when it cannot be opened as a regular file or read.
std::optional<std::string> ReadWholeFile(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat st {};
  // A directory can be opened read-only, so the file type is tested here and anything but a
  // regular file gives no text.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // Set before the first read, so that an empty file returns an empty string and stays distinct
    // from one that could not be read.
    text.emplace();
    // The size only spares reallocations; the loop reads until the end, whatever the size said.
    text->reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        text->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        // An interrupted read is tried again. Any other error drops what was read, so that half a
        // file is never run.
        text.reset();
        break;
      }
    }
  }
  ::close(fd);
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// True when the full time passed, false when interrupted. The flag stays set, so later sleeps also
// return false at once until Reset.
bool SteadySleeper::SleepFor(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, duration, [this] { return interrupted_; });
}

void SteadySleeper::Interrupt() {
  {
    // Changing the flag under the mutex keeps a sleeper that has just tested it from missing the
    // notification.
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  wake_.notify_all();
}

void SteadySleeper::Reset() {
  std::lock_guard lock(mutex_);
  interrupted_ = false;
}

std::vector<Notice> SendResult::Notices() const {
  std::vector<Notice> notices;
  switch (outcome) {
    case SendOutcome::Completed:
    case SendOutcome::Stopped:
      break;
    case SendOutcome::BoardNotFound:
      notices.push_back({kMsgBoardNotFound, {}});
      break;
    case SendOutcome::EmptySlave:
      notices.push_back({kMsgEmptySlave, {}});
      break;
    case SendOutcome::InvalidSlave:
      notices.push_back({kMsgInvalidSlave, {}});
      break;
    case SendOutcome::FileOpenFailed:
      notices.push_back({kMsgFileOpenError, {}});
      break;
    case SendOutcome::FileEmpty:
    case SendOutcome::NothingRecognised:
      notices.push_back({kMsgFileEmpty, {}});
      break;
    case SendOutcome::LineFailed:
      // The line and its reason go first as text with 0 in place of a message id, then the general
      // send error.
      notices.push_back({0, "Line " + std::to_string(run.line) + ": " +
                                Printable(run.lineText, kShownLineLength) + "\n" + run.reason});
      notices.push_back({kMsgSendError, {}});
      break;
  }
  // Independent of the outcome, so a failed close is reported even after a completed send.
  if (closeFailed) notices.push_back({kMsgBoardNotFound, {}});
  return notices;
}

// The text is read as hexadecimal with or without a prefix: "36" and "0x36" both give 0x36, while
// "80" is refused. Every path sets messageId, to 0 on success.
std::optional<std::uint8_t> ParseSlaveText(std::string_view text, int &messageId) {
  text = Trimmed(text);
  if (text.empty()) {
    messageId = kMsgEmptySlave;
    return std::nullopt;
  }
  const auto value = ParseNumber(text, 16);
  if (!value || *value >= 0x80) {
    messageId = kMsgInvalidSlave;
    return std::nullopt;
  }
  messageId = 0;
  return static_cast<std::uint8_t>(*value);
}

// The board is opened before the slave text and the file are looked at, so a missing board is
// reported ahead of mistakes in either.
SendResult SendStartupFile(const SendRequest &request, const SenderConfig &config, Board &board,
                           Sleeper &sleeper, const std::atomic<bool> &stop,
                           const std::function<void(int line, int lineCount)> &progress) {
  SendResult result;
  // A board that never opened is not closed, so its absence is reported once.
  if (!board.Open()) {
    result.outcome = SendOutcome::BoardNotFound;
    return result;
  }

  // The steps sit in a lambda so that each early return still passes through the closing loop
  // below.
  const auto send = [&]() -> SendOutcome {
    int messageId = 0;
    const auto slave = ParseSlaveText(request.slaveText, messageId);
    if (!slave) return messageId == kMsgEmptySlave ? SendOutcome::EmptySlave : SendOutcome::InvalidSlave;
    const auto text = ReadWholeFile(request.path);
    if (!text) return SendOutcome::FileOpenFailed;
    if (text->empty()) return SendOutcome::FileEmpty;

    // No percentage equals -1, so the first line is reported even when it rounds down to 0.
    int lastPercent = -1;
    Callbacks callbacks;
    callbacks.write = [&](const RegisterWrite &write) { return board.Write(write); };
    callbacks.wait = [&](std::chrono::milliseconds duration) { return sleeper.SleepFor(duration); };
    callbacks.stopRequested = [&] { return stop.load(); };
    callbacks.lineDone = [&](int line, int lineCount) {
      const int percent = static_cast<int>(static_cast<long long>(line) * 100 / lineCount);
      if (progress && percent != lastPercent) progress(line, lineCount);
      lastPercent = percent;
    };
    // The request gives only the starting values; SLAVE, WORD and BYTE in the file override them.
    State state;
    state.slave = *slave;
    state.wordAddress = request.wordAddress;
    result.run = Run(*text, config.format, state, callbacks);
    switch (result.run.status) {
      case RunStatus::Completed:
        // A file of nothing but comments runs to its end and would otherwise pass for a successful
        // send.
        return result.run.recognised ? SendOutcome::Completed : SendOutcome::NothingRecognised;
      case RunStatus::Stopped:
        return SendOutcome::Stopped;
      default:
        return SendOutcome::LineFailed;
    }
  };
  result.outcome = send();

  // Starts as failed so that the loop is entered; the first successful close ends it. With no
  // attempts configured it stays failed.
  result.closeFailed = true;
  for (int attempt = 0; attempt < config.closeAttempts && result.closeFailed; ++attempt) {
    result.closeFailed = !board.Close();
  }
  return result;
}

Sender::Sender(Board &board, Sleeper &sleeper, SenderConfig config)
    : board_(board), sleeper_(sleeper), config_(config) {}

// The worker uses this object's members, so it has to end before they go. Stop comes first, or
// Join could sit through a long wait.
Sender::~Sender() {
  Stop();
  Join();
}

bool Sender::Start(SendRequest request, Callbacks callbacks) {
  // A finished callback cannot start the next send: its own thread is still the current one.
  if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) return false;
  // The exchange tests and sets in one step, so of two callers at the same moment only one gets
  // past it.
  if (running_.exchange(true)) return false;
  // The last send's thread may still be returning from its finished callback.
  Join();
  // The stop flag and the sleeper are reset before the thread exists. Done inside the thread, this
  // could wipe out a Stop called right after Start.
  stop_ = false;
  sleeper_.Reset();
  // The request and callbacks move into the thread's function and live as long as it does.
  // Assigning to a thread that is still joinable would terminate the program, hence the Join
  // above.
  thread_ = std::thread([this, request = std::move(request), callbacks = std::move(callbacks)] {
    const SendResult result = SendStartupFile(request, config_, board_, sleeper_, stop_, callbacks.progress);
    // Cleared before the report, so that whoever receives it may start the next send at once.
    running_ = false;
    if (callbacks.finished) callbacks.finished(result);
  });
  return true;
}

// Both parts are needed: the flag is read between lines, the interrupt ends a wait under way. It
// returns without waiting for the send to end.
void Sender::Stop() {
  stop_ = true;
  sleeper_.Interrupt();
}

// A thread cannot join itself, so a call from one of the worker's callbacks does nothing.
void Sender::Join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace startup

// ZORMon's debug log: a file "Debug.txt" beside the program holding a non-zero hexadecimal mask
// switches it on; a writer thread appends the lines to "<program>_log_YYYYMMDD.txt".
#pragma once
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CDebugLog {
public:
  static constexpr std::size_t kRingLines = 4096;  // at most kRingLines - 1 lines wait
  static constexpr std::size_t kMaxLineBytes = 4096;
  static constexpr std::chrono::milliseconds kIdleWait{100};
  static constexpr std::chrono::milliseconds kCloseWait{60000};
  static constexpr const char *kStartLine = "-------------------- log start --------------------\n";
  static constexpr const char *kEndLine = "-------------------- log end   --------------------\n";

  // The local time of the lines and of the file name; tests pass their own.
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // `programPath`: the program's full path; the switch file and the log sit beside it.
  explicit CDebugLog(std::string programPath, Clock clock = std::chrono::system_clock::now);
  ~CDebugLog();
  CDebugLog(const CDebugLog &) = delete;
  CDebugLog &operator=(const CDebugLog &) = delete;

  // Reads the mask from "Debug.txt"; a non-zero one starts the writer. Without the file, with 0 or
  // with text that holds no hexadecimal number, nothing happens.
  void Open();
  // Ends the writer after it has written every waiting line and the end line; waits for it at most
  // kCloseWait. Nothing when no writer runs.
  void Close();

  // Queues "YYYY/MM/DD hh:mm:ss.mmm,<category>," and the formatted message (at most kMaxLineBytes
  // in all). Any thread may call it; while the ring is full the caller waits for room. The mask is
  // not consulted, and without a writer the line is dropped.
  void WriteLine(const char *category, const char *format, ...) __attribute__((format(printf, 3, 4)));

  bool Running() const;
  std::uint32_t Mask() const { return mask_; }
  const std::string &LogPath() const { return logPath_; }
  // Lines without a final "\n" get one when written (on by default).
  void SetAddNewline(bool on) { addNewline_ = on; }

private:
  void WriterLoop(std::FILE *file);

  std::string programPath_;
  Clock clock_;
  std::string logPath_;
  bool addNewline_ = true;
  std::uint32_t mask_ = 0;

  // The ring and the writer's state, under mutex_: callers claim slots one at a time, the writer
  // takes lines out.
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // the writer: a line or the end request
  std::condition_variable room_;  // callers: a slot became free
  std::array<std::string, kRingLines> lines_;
  std::size_t readIndex_ = 0, writeIndex_ = 0;
  bool running_ = false;
  bool endRequested_ = false;
  bool writerDone_ = false;
  std::condition_variable done_;
  std::thread writer_;
};

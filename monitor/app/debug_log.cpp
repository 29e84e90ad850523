// ZORMon's debug log.
#include "debug_log.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::tm LocalTime(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  // localtime_r fills the caller's own struct; localtime's shared one would be overwritten when
  // several threads log at once.
  localtime_r(&t, &local);
  return local;
}

// The program's path without its extension.
std::string WithoutExtension(const std::string &path) {
  // Only the last extension goes: "/opt/a.b/mon.exe" becomes "/opt/a.b/mon".
  const std::filesystem::path p(path);
  return (p.parent_path() / p.stem()).string();
}

}  // namespace

CDebugLog::CDebugLog(std::string programPath, Clock clock)
    : programPath_(std::move(programPath)), clock_(std::move(clock)) {}

CDebugLog::~CDebugLog() { Close(); }

void CDebugLog::Open() {
  if (Running()) return;
  const std::tm day = LocalTime(clock_());
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "_log_%04d%02d%02d.txt", day.tm_year + 1900, day.tm_mon + 1,
                day.tm_mday);
  // Set before the switch file is read, so LogPath() answers even when logging stays off. The date
  // is fixed here, and a run past midnight stays in the same file.
  logPath_ = WithoutExtension(programPath_) + suffix;

  const std::filesystem::path switchFile = std::filesystem::path(programPath_).parent_path() / "Debug.txt";
  std::ifstream in(switchFile);
  if (!in) return;
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  unsigned mask = 0;
  // Reading stops at the first character that is not a hexadecimal digit: "1F on" gives 0x1F.
  if (std::sscanf(text.c_str(), "%x", &mask) != 1) mask = 0;
  mask_ = mask;
  if (mask_ == 0) return;

  // The file is opened before the writer counts as running: a folder that cannot take the log
  // leaves logging off and the program running.
  std::FILE *file = std::fopen(logPath_.c_str(), "a+");
  if (file == nullptr) {
    mask_ = 0;
    return;
  }
  std::lock_guard lock(mutex_);
  readIndex_ = writeIndex_ = 0;
  endRequested_ = false;
  writerDone_ = false;
  running_ = true;
  // The thread takes over `file` and closes it at its end.
  writer_ = std::thread([this, file] { WriterLoop(file); });
}

void CDebugLog::Close() {
  {
    std::unique_lock lock(mutex_);
    if (!running_) return;
    endRequested_ = true;
    wake_.notify_all();
    // A writer that does not end in time is left behind; the program ends anyway.
    if (!done_.wait_for(lock, kCloseWait, [this] { return writerDone_; })) {
      writer_.detach();
      running_ = false;
      room_.notify_all();
      return;
    }
    running_ = false;
    // Callers waiting for a free slot must wake here, see that nothing runs any more and drop
    // their line.
    room_.notify_all();
  }
  writer_.join();
}

bool CDebugLog::Running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void CDebugLog::WriteLine(const char *category, const char *format, ...) {
  // Taken before any wait for room, so the line shows when it was logged, not when it was queued.
  const auto now = clock_();
  const std::tm t = LocalTime(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  char line[kMaxLineBytes];
  int used = std::snprintf(line, sizeof line, "%04d/%02d/%02d %02d:%02d:%02d.%03d,%s,", t.tm_year + 1900,
                           t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(millis),
                           category != nullptr ? category : "");
  if (used < 0) return;
  // snprintf returns the length it needed, not what it wrote. A category that fills the line
  // leaves no room for the message, and the subtraction below would wrap.
  if (static_cast<std::size_t>(used) < sizeof line) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + used, sizeof line - static_cast<std::size_t>(used), format, args);
    va_end(args);
  }

  std::unique_lock lock(mutex_);
  // One caller claims a slot at a time, so two threads never write one slot.
  room_.wait(lock, [this] { return !running_ || (writeIndex_ + 1) % kRingLines != readIndex_; });
  if (!running_ || endRequested_) return;
  lines_[writeIndex_] = line;
  // Equal indexes mean an empty ring, so one slot stays unused: read index 0 with write index 4095
  // is full.
  writeIndex_ = (writeIndex_ + 1) % kRingLines;
  wake_.notify_all();
}

void CDebugLog::WriterLoop(std::FILE *file) {
  std::fputs(kStartLine, file);
  std::fflush(file);
  std::unique_lock lock(mutex_);
  bool unflushed = false;
  for (;;) {
    while (readIndex_ != writeIndex_) {
      std::string text = std::move(lines_[readIndex_]);
      readIndex_ = (readIndex_ + 1) % kRingLines;
      room_.notify_all();
      // The text has been moved out, so the slow file write runs without the lock and callers can
      // go on queuing.
      lock.unlock();
      std::fputs(text.c_str(), file);
      if (addNewline_ && (text.empty() || text.back() != '\n')) std::fputc('\n', file);
      unflushed = true;
      lock.lock();
    }
    // Looked at only once the ring is empty, so lines queued before the end request are still
    // written.
    if (endRequested_) break;
    // Flushing waits until the ring has drained, so a burst of lines costs one flush.
    if (unflushed) {
      lock.unlock();
      std::fflush(file);
      unflushed = false;
      lock.lock();
      continue;
    }
    wake_.wait_for(lock, kIdleWait, [this] { return endRequested_ || readIndex_ != writeIndex_; });
  }
  lock.unlock();
  std::fputs(kEndLine, file);
  std::fclose(file);
  lock.lock();
  // Set after fclose, so a Close that sees it returns with the file complete.
  writerDone_ = true;
  done_.notify_all();
}

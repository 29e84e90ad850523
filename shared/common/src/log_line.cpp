// The dated log-line writer.
#include "common/log_line.h"

#include <cstdio>
#include <filesystem>

#include "platform/module.h"

// Writes time-stamped entries to a log file that is opened and closed again for each entry.
// WriteLogLine sends its text through one shared writer, whose path ModuleLogPath derives from the
// module's own file.
CLogLineWriter::CLogLineWriter(std::string path, Clock clock) : path_(std::move(path)), clock_(std::move(clock)) {}

std::tm CLogLineWriter::LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

void CLogLineWriter::Write(const std::string &text) {
  const std::tm t = clock_();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  std::lock_guard lock(mutex_);
  std::FILE *file = nullptr;
  if (first_) {
    file = std::fopen(path_.c_str(), "w");
  } else {
    // "r+" fails on a file that does not exist, so one deleted between entries is created anew by
    // "w".
    file = std::fopen(path_.c_str(), "r+");
    if (file == nullptr) file = std::fopen(path_.c_str(), "w");
  }
  // Cleared even when opening failed, so a later entry does not empty the file.
  first_ = false;
  if (file == nullptr) return;
  std::fseek(file, 0, SEEK_END);
  std::fprintf(file, "%s %s", stamp, text.c_str());
  std::fclose(file);
}

std::string ModuleLogPath(const void *addressInModule) {
  const std::filesystem::path module = plat::ModulePathOf(addressInModule);
  // stem() drops the last extension only: "a.b.so" gives "a.b.log".
  return (module.parent_path() / module.stem()).string() + ".log";
}

void WriteLogLine(const std::string &text) {
  static CLogLineWriter writer(ModuleLogPath(reinterpret_cast<const void *>(&WriteLogLine)));
  writer.Write(text);
}

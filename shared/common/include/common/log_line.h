// The dated log-line writer that ZORView and the plug-ins compile in.
#pragma once
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

// Appends "<yyyy/mm/dd hh:mm:ss> <text>" to a log file; no line end is added (callers put it into
// the text). The first entry of the process empties the file, later ones append. A file that cannot
// be opened drops the entry silently.
class CLogLineWriter {
public:
  using Clock = std::function<std::tm()>;  // the local time of the entry
  explicit CLogLineWriter(std::string path, Clock clock = LocalTimeNow);
  static std::tm LocalTimeNow();
  void Write(const std::string &text);
  const std::string &Path() const { return path_; }

private:
  std::string path_;
  Clock clock_;
  std::mutex mutex_;  // entries of several threads stay whole
  bool first_ = true;
};

// "<folder>/<base name>.log" of the module (program or plug-in library) that holds `addressInModule`.
std::string ModuleLogPath(const void *addressInModule);

// One entry in the log of the running module: "<its folder>/<its base name>.log".
void WriteLogLine(const std::string &text);

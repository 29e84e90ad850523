// Starting the suite's own programs, never through a shell.
#pragma once
#include <signal.h>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/errors.h"

namespace plat {

// Starts `program` (a file name such as "ZORView") from the folder of the running executable, or
// from `dir` when given, with the arguments as they are. pid receives the child's id.
ErrorCode StartSibling(const std::string &program, const std::vector<std::string> &args, pid_t *pid = nullptr,
                       const std::string &dir = {});

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread and every thread it starts after, so that
// a server's main thread takes them with sigwait and stops cleanly; returns that set. Call it
// before any thread starts.
sigset_t BlockStopSignals();

}  // namespace plat

// Starting the suite's sibling programs with posix_spawn.
#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/module.h"

extern char **environ;

namespace plat {

ErrorCode StartSibling(const std::string &program, const std::vector<std::string> &args, pid_t *pid,
                       const std::string &dir) {
  // A bare program name only: the caller never picks a path, and nothing goes through a shell.
  if (program.empty() || program.find('/') != std::string::npos || program == "." || program == "..")
    return kErrorInvalidParameter;
  const std::string path = (dir.empty() ? ExecutableDir() : dir) + "/" + program;
  if (::access(path.c_str(), X_OK) != 0) return kErrorFileNotFound;

  std::vector<std::string> argvStore;
  argvStore.reserve(args.size() + 1);
  argvStore.push_back(path);
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  if (::posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return kErrorGenFailure;
  if (pid != nullptr) {
    *pid = child;
  } else {
    // Nobody will wait for it: reap it when it ends so that it does not stay a zombie.
    std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
  }
  return kErrorSuccess;
}

sigset_t BlockStopSignals() {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  return stops;
}

}  // namespace plat

// Starting sibling programs without a shell.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/module.h"
#include "platform/process.h"

namespace {

// Starts a helper program through plat::StartSibling and checks that its arguments arrive
// unchanged, with no shell expanding them, and that an empty name, names with a slash and a
// program that does not exist give an error code.
TEST(StartSibling, PassesArgumentsAsTheyAre) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const int saved = ::dup(1);
  ::dup2(fds[1], 1);  // the child inherits our stdout
  pid_t pid = 0;
  const auto rc = plat::StartSibling("platform_test_child", {"args", "two words", "$(id); rm -rf x", "*"}, &pid);
  ::dup2(saved, 1);
  ::close(saved);
  ::close(fds[1]);
  ASSERT_EQ(rc, plat::kErrorSuccess);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string out;
  char buf[256];
  // Reading ends at end of file, which comes only once no write end is left: the parent closed its
  // own and restored stdout, and the child has exited.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  EXPECT_EQ(out, "two words\n$(id); rm -rf x\n*\n");
}

TEST(StartSibling, RefusesPathsAndMissingPrograms) {
  EXPECT_EQ(plat::StartSibling("../bin/sh", {}), plat::kErrorInvalidParameter);
  EXPECT_EQ(plat::StartSibling("/bin/sh", {}), plat::kErrorInvalidParameter);
  EXPECT_EQ(plat::StartSibling("", {}), plat::kErrorInvalidParameter);
  EXPECT_EQ(plat::StartSibling("no-such-program", {}), plat::kErrorFileNotFound);
}

}  // namespace

// Module loading, executable location and embedded product versions.
#include "platform/module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "child_process.h"

namespace {

TEST(Module, ExecutableDirIsTheTestsFolder) {
  const std::string exe = plat::ExecutablePath();
  EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "platform_tests");
  EXPECT_EQ(plat::ExecutableDir() + "/platform_tests", exe);
  EXPECT_EQ(plat::ModulePathOf(reinterpret_cast<const void *>(&plat::ExecutableDir)), exe);
}

TEST(Module, LoadsSymbolsAndReportsFailures) {
  plat::Module m;
  EXPECT_FALSE(m.Load("/nonexistent/libnothing.so"));
  EXPECT_FALSE(m.Error().empty());
  ASSERT_TRUE(m.Load("libm.so.6"));
  using Cos = double (*)(double);
  auto cosine = reinterpret_cast<Cos>(m.Symbol("cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(m.Symbol("no_such_symbol_here"), nullptr);
  m.Free();
  EXPECT_EQ(m.Symbol("cos"), nullptr);
}

TEST(Module, ProductVersionOfThisAndAnotherProgram) {
  EXPECT_EQ(plat::ProductVersion(), ZOR_SUITE_VERSION);
  EXPECT_EQ(plat::ProductVersionOf(ZOR_TEST_CHILD), ZOR_SUITE_VERSION);
  ChildProcess child({ZOR_TEST_CHILD, "version"});
  EXPECT_EQ(child.ReadLine(), ZOR_SUITE_VERSION);
  EXPECT_EQ(plat::ProductVersionOf("/nonexistent"), "");
  // A file without the marker carries no version, however much it looks like a program.
  EXPECT_EQ(plat::ProductVersionOf("/bin/sh"), "");
}

TEST(Module, AProgramKeepsItsVersionWhenItsFileIsReplacedWhileItRuns) {
  // A copy of the child program that carries a version of its own.
  std::ifstream in(ZOR_TEST_CHILD, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string marker = std::string("ZORPRODUCTVERSION") + ":" + ZOR_SUITE_VERSION;
  const std::size_t at = bytes.find(marker);
  ASSERT_NE(at, std::string::npos);
  std::string own(ZOR_SUITE_VERSION);
  std::fill(own.begin(), own.end(), '7');
  bytes.replace(at + marker.size() - own.size(), own.size(), own);
  char dir[] = "/tmp/zor-version-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string copy = std::string(dir) + "/child";
  std::ofstream(copy, std::ios::binary) << bytes;
  ASSERT_EQ(::chmod(copy.c_str(), 0700), 0);
  ChildProcess child({copy, "version-when-asked"});
  ASSERT_EQ(child.ReadLine(), "ready");
  // The update: the file is gone (as after a new version was moved over it).
  ASSERT_EQ(::unlink(copy.c_str()), 0);
  child.CloseStdin();
  EXPECT_EQ(child.ReadLine(), own);
  ::rmdir(dir);
}

}  // namespace

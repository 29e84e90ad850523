// Module loading, executable location and embedded product versions.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>
#include <unistd.h>

#include "child_process.h"
#include "platform/module.h"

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

}  // namespace

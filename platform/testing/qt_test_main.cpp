// GoogleTest main of the GUI tests: one offscreen QApplication for the whole test binary.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char **argv) {
  // Tests never open windows on a developer's screen, and run where there is no screen at all; the
  // offscreen screen is 1024 x 700, the smallest one every window must fit.
  ::setenv("QT_QPA_PLATFORM", "offscreen:configfile=" ZOR_TEST_SCREEN, /*overwrite=*/0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

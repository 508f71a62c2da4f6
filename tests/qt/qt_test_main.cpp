// Runs the backend's tests inside one QApplication on the offscreen platform, styled as the program
// is.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/qt/program.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (ctest's discovery) needs no display at all.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // A death test's child runs this main again: it must find its display the same way.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(
      false);  // a test that closes the window must not end the rest
  platform::qt::UseLook();
  return RUN_ALL_TESTS();
}

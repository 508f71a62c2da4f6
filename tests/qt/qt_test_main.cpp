// Runs the backend's tests in one QApplication on the offscreen platform, styled like the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <cstdio>

#include "qt/accessibility.h"
#include "qt/program.h"

namespace {

// The offscreen platform says so each time a window is shaped or sized; the tests read the mask
// from the widget itself.
void QuietAboutOffscreenLimits(QtMsgType type, const QMessageLogContext& context,
                               const QString& msg) {
  if (msg.startsWith(QStringLiteral("This plugin does not support"))) return;
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, msg)));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (ctest's discovery) needs no display at all.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // A death test's child runs this main again: it must find its display the same way.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QuietAboutOffscreenLimits);
  QApplication app(argc, argv);
  // A test that closes the window must not end the tests after it.
  QApplication::setQuitOnLastWindowClosed(false);
  qt::UseFusionStyle();
  qt::InstallAccessibility();
  return RUN_ALL_TESTS();
}

// Runs the application's view tests inside a QApplication on the offscreen
// platform, with settings and diagnostics of their own.
#include "AppTestSupport.h"

#include "platform/UserDefaults.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // Test discovery runs the program too, without the tests' environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  QTemporaryDir config;
  if (config.isValid()) setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
  QApplication app(argc, argv);
  platform::UserDefaults::setStandardUserDefaultsFile(config.filePath(QStringLiteral("defaults.ini")));
  app_test::CaptureLog();
  return RUN_ALL_TESTS();
}

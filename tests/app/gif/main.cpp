// Runs the GIF writer's tests inside a QGuiApplication on the offscreen
// platform, with user defaults of their own and ImageMagick started once.
#include "app/gif/GIFWriter.h"
#include "MediaLibrary.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // Test discovery runs the program too, without the tests' environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  QTemporaryDir config;
  if (config.isValid()) setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
  QGuiApplication app(argc, argv);
  platform::UserDefaults::setStandardUserDefaultsFile(config.filePath(QStringLiteral("defaults.ini")));
  // The writer logs a line per frame; the tests read their results instead.
  platform::SetSystemLogSink([](const QString&) {});
  InitMediaLibrary();
  InitGIFWriter();
  return RUN_ALL_TESTS();
}

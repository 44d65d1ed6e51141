// Runs the application's end-to-end tests inside a QApplication, headless:
// Qt's offscreen platform, SDL's disk audio driver writing into a temporary
// folder, and user defaults of their own there.
#include "E2ESupport.h"

#include "platform/UserDefaults.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // Test discovery runs the program too, without the tests' environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  QTemporaryDir folder;
  if (!folder.isValid()) return 2;
  e2e::UseHeadlessAudio(folder.path());
  setenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit().constData(), 1);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  platform::UserDefaults::setStandardUserDefaultsFile(folder.filePath(QStringLiteral("defaults.ini")));
  return RUN_ALL_TESTS();
}

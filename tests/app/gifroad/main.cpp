// Runs the GIF road's end-to-end tests inside a QApplication, headless: Qt's
// offscreen platform, SDL's disk audio driver, and user defaults, the
// temporary folder and the home folder of their own.
#include "E2ESupport.h"

#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // Test discovery runs the program too, without the tests' environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  QTemporaryDir folder;
  if (!folder.isValid()) return 2;
  // Temporary GIFs of the sharing road, the fixtures and the home folder
  // all land inside the folder.
  const QString temporary = folder.filePath(QStringLiteral("tmp"));
  const QString home = folder.filePath(QStringLiteral("home"));
  if (!QDir().mkpath(temporary) || !QDir().mkpath(home)) return 2;
  setenv("TMPDIR", QFile::encodeName(temporary).constData(), 1);
  setenv("HOME", QFile::encodeName(home).constData(), 1);
  e2e::UseHeadlessAudio(folder.path());
  setenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit().constData(), 1);
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  platform::UserDefaults::setStandardUserDefaultsFile(folder.filePath(QStringLiteral("defaults.ini")));
  return RUN_ALL_TESTS();
}

// Runs the application's view tests inside a QApplication on the offscreen
// platform, with settings and diagnostics of their own.
#include "AppTestSupport.h"
#include "QtTestSupport.h"

#include "platform/UserDefaults.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QTemporaryDir config;
    qt_test::StartTests(argc, argv, config);
    QApplication app(argc, argv);
    platform::UserDefaults::setStandardUserDefaultsFile(
        config.filePath(QStringLiteral("defaults.ini")));
    app_test::CaptureLog();
    return RUN_ALL_TESTS();
}

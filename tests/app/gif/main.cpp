// Runs the GIF writer's tests inside a QGuiApplication on the offscreen
// platform, with user defaults of their own and ImageMagick started once.
#include "app/gif/GIFWriter.h"
#include "MediaLibrary.h"
#include "QtTestSupport.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QTemporaryDir config;
    qt_test::StartTests(argc, argv, config);
    QGuiApplication app(argc, argv);
    platform::UserDefaults::setStandardUserDefaultsFile(
        config.filePath(QStringLiteral("defaults.ini")));
    // The writer logs a line per frame; the tests read their results instead.
    platform::SetSystemLogSink([](const QString&) {});
    InitMediaLibrary();
    InitGIFWriter();
    return RUN_ALL_TESTS();
}

// Helpers of the test programs that run inside a Qt application: their start
// and spinning the main loop (header only).
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace qt_test {

// The start of a test program, before its application object exists: Qt's
// offscreen platform unless the environment names one (test discovery runs
// the program too, without the tests' environment), GoogleTest's flags taken
// from the command line, and the settings folder (XDG_CONFIG_HOME) inside
// `folder` when that could be made.
inline void StartTests(int& argc, char** argv, const QTemporaryDir& folder) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    if (folder.isValid()) setenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit().constData(), 1);
}

// Runs the main loop until pred holds or the time is up; true when it held.
inline bool SpinUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

// Runs the main loop for the given time.
inline void SpinFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
}

}  // namespace qt_test

// Runs the platform tests inside a QApplication on the offscreen platform,
// with a settings folder of their own so that the file dialogs' history and
// any settings stay out of the user's.
#include "QtTestSupport.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QTemporaryDir config;
    qt_test::StartTests(argc, argv, config);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

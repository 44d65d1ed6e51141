// Runs the GIF road's end-to-end tests inside a QApplication, headless: Qt's
// offscreen platform, SDL's disk audio driver, and user defaults, the
// temporary folder and the home folder of their own.
#include "E2ESupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

int main(int argc, char** argv) {
    QTemporaryDir folder;
    qt_test::StartTests(argc, argv, folder);
    if (!folder.isValid()) return 2;
    // Temporary GIFs of the sharing road, the fixtures and the home folder
    // all land inside the folder.
    const QString temporary = folder.filePath(QStringLiteral("tmp"));
    const QString home = folder.filePath(QStringLiteral("home"));
    if (!QDir().mkpath(temporary) || !QDir().mkpath(home)) return 2;
    setenv("TMPDIR", QFile::encodeName(temporary).constData(), 1);
    setenv("HOME", QFile::encodeName(home).constData(), 1);
    return e2e::RunTests(argc, argv, folder);
}

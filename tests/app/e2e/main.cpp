// Runs the application's end-to-end tests inside a QApplication, headless:
// Qt's offscreen platform, SDL's disk audio driver writing into a temporary
// folder, and user defaults of their own there.
#include "E2ESupport.h"

#include <QTemporaryDir>

int main(int argc, char** argv) {
    QTemporaryDir folder;
    qt_test::StartTests(argc, argv, folder);
    if (!folder.isValid()) return 2;
    return e2e::RunTests(argc, argv, folder);
}

// The GIF maker: the application object, the delegate and its windows, and
// the main loop.
#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("loopsmith"));
    QApplication::setApplicationName(QStringLiteral("loopsmith"));
    // Closing the main window ends the program (the delegate decides), not
    // closing whichever window happens to be the last one.
    QApplication::setQuitOnLastWindowClosed(false);
    LoopsmithApplication loopsmith;
    return QApplication::exec();
}

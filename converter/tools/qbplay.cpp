// qbplay: the simple media player from a shell; the library's diagnostics
// go to the standard error.
#include <cstdio>

#include "MediaDiagnostics.h"
#include "MediaLibrary.h"
#include "player/SimplePlayer.h"

int main(int argc, char** argv) {
    SetMediaDiagnosticsStream(stderr);
    InitMediaLibrary();
    qbplay_main(argc, argv);
}

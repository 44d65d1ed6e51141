// qbplay: the simple media player from a shell.
#include "MediaLibrary.h"
#include "player/SimplePlayer.h"

int main(int argc, char** argv) {
    InitMediaLibrary();
    qbplay_main(argc, argv);
}

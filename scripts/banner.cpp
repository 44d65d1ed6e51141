// Brings the media library up and down once: prints its banner.
#include "MediaLibrary.h"

int main() {
    InitMediaLibrary();
    UninitMediaLibrary();
    return 0;
}

// The player's error line for an FFmpeg error.
#include "player/PrintError.h"

#include <cstdio>

extern "C" {
#include <libavutil/error.h>
}

namespace qbplay {

void PrintError(const std::string& name, int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    if (av_strerror(err, text, sizeof text) < 0)
        snprintf(text, sizeof text, "Error number %d occurred", err);
    fprintf(stderr, "%s: %s\n", name.c_str(), text);
}

}  // namespace qbplay

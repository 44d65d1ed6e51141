// The simple player's options (first cut: the input name only).
#include "player/PlayerOptions.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

namespace qbplay {

void ShowPlayerUsage() {
    av_log(nullptr, AV_LOG_INFO, "Simple media player\n");
    av_log(nullptr, AV_LOG_INFO, "usage: %s [options] input_file\n", "qbplay");
    av_log(nullptr, AV_LOG_INFO, "\n");
}

int ParsePlayerOptions(int argc, char** argv, PlayerSettings& s) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!strcmp(a, "-nodisp")) s.displayDisable = true;
        else if (!strcmp(a, "-autoexit")) s.autoexit = true;
        else if (!strcmp(a, "-an")) s.audioDisable = true;
        else if (!strcmp(a, "-vn")) s.videoDisable = true;
        else if (!strcmp(a, "-loop") && i + 1 < argc) s.loop = atoi(argv[++i]);
        else if (!strcmp(a, "-t") && i + 1 < argc) s.duration = static_cast<int64_t>(atof(argv[++i]) * 1e6);
        else if (!strcmp(a, "-ss") && i + 1 < argc) s.startTime = static_cast<int64_t>(atof(argv[++i]) * 1e6);
        else if (!strcmp(a, "-f") && i + 1 < argc) s.inputFormat = av_find_input_format(argv[++i]);
        else if (!strcmp(a, "-sync") && i + 1 < argc) {
            ++i;
            s.syncType = !strcmp(argv[i], "video") ? kSyncVideo : !strcmp(argv[i], "ext") ? kSyncExternal : kSyncAudio;
        } else if (!strcmp(a, "-showmode") && i + 1 < argc) s.showMode = atoi(argv[++i]);
        else if (!strcmp(a, "-x") && i + 1 < argc) s.screenWidth = atoi(argv[++i]);
        else if (!strcmp(a, "-y") && i + 1 < argc) s.screenHeight = atoi(argv[++i]);
        else if (!strcmp(a, "-vf") && i + 1 < argc) s.videoFilters = argv[++i];
        else if (!strcmp(a, "-framedrop")) s.framedrop = 1;
        else if (a[0] != '-' || !strcmp(a, "-")) {
            if (!s.inputName.empty()) {
                fprintf(stderr, "Argument '%s' provided as input filename, but '%s' was already specified.\n", a,
                        s.inputName.c_str());
                return 1;
            }
            s.inputName = !strcmp(a, "-") ? "pipe:" : a;
        }
    }
    return -1;
}

}  // namespace qbplay

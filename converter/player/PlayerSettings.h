// The simple player's settings: one value per row of its option table, with
// the defaults a run starts from. Written by the option parser on the main
// thread before any player thread starts; read only afterwards.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
}

namespace qbplay {

enum SyncType { kSyncAudio = 0, kSyncVideo = 1, kSyncExternal = 2 };
enum ShowMode { kShowNone = -1, kShowVideo = 0, kShowWaves = 1, kShowRdft = 2, kShowModeCount = 3 };

struct PlayerSettings {
    std::string inputName;                         // empty: none given
    const AVInputFormat* inputFormat = nullptr;    // "-f"
    int screenWidth = 0;                           // "-x"; 0: the picture's
    int screenHeight = 0;                          // "-y"
    int fsScreenWidth = 0;                         // the display's, read at start-up
    int fsScreenHeight = 0;
    bool fullScreen = false;
    bool audioDisable = false;
    bool videoDisable = false;
    bool displayDisable = false;
    int wantedVideoStream = -1;                    // -1: best
    int wantedAudioStream = -1;
    int wantedSubtitleStream = -1;
    int seekByBytes = -1;                          // -1: decided at open
    int64_t startTime = AV_NOPTS_VALUE;            // µs
    int64_t duration = AV_NOPTS_VALUE;             // µs
    int showStatus = 1;
    int workaroundBugs = 1;
    bool fast = false;
    bool genpts = false;
    int decoderReorderPts = -1;
    int lowres = 0;
    int skipLoopFilter = 0;                        // AVDISCARD_DEFAULT
    int skipFrame = 0;
    int skipIdct = 0;
    int idctAlgo = 0;                              // FF_IDCT_AUTO
    int errorDetection = 1;
    int errorConcealment = 3;
    int syncType = kSyncAudio;
    bool autoexit = false;
    bool exitOnKeyDown = false;
    bool exitOnMouseDown = false;
    int loop = 1;
    int framedrop = -1;
    std::string windowTitle;
    std::string videoFilters;
    int rdftSpeed = 20;                            // ms
    int showMode = kShowNone;
    std::string audioCodecName;
    std::string subtitleCodecName;
    std::string videoCodecName;

    // Generic options ("-default" and unknown names): passed to the input
    // and to the decoders. Owned here.
    AVDictionary* formatOptions = nullptr;
    AVDictionary* codecOptions = nullptr;

    PlayerSettings() = default;
    PlayerSettings(const PlayerSettings&) = delete;
    PlayerSettings& operator=(const PlayerSettings&) = delete;
    ~PlayerSettings() {
        av_dict_free(&formatOptions);
        av_dict_free(&codecOptions);
    }
};

}  // namespace qbplay

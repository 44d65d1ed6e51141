// The simple player's settings: one value per row of its option table, with
// the defaults a run starts from (a standard-layout record: the table's rows
// store into it by offset). Written by the option parser on the main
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
    std::string inputName;                       // empty: none given
    const AVInputFormat* inputFormat = nullptr;  // "-f"
    int32_t screenWidth = 0;                     // "-x"; 0: the picture's
    int32_t screenHeight = 0;                    // "-y"
    int32_t fsScreenWidth = 0;                   // the display's, read at start-up
    int32_t fsScreenHeight = 0;
    int32_t fullScreen = 0;
    int32_t audioDisable = 0;
    int32_t videoDisable = 0;
    int32_t displayDisable = 0;
    int32_t wantedVideoStream = -1;  // -1: best
    int32_t wantedAudioStream = -1;
    int32_t wantedSubtitleStream = -1;
    int32_t seekByBytes = -1;            // -1: decided at open
    int64_t startTime = AV_NOPTS_VALUE;  // µs
    int64_t duration = AV_NOPTS_VALUE;   // µs
    int32_t showStatus = 1;
    int32_t workaroundBugs = 1;
    int32_t fast = 0;
    int32_t genpts = 0;
    int32_t decoderReorderPts = -1;
    int32_t lowres = 0;
    int32_t skipLoopFilter = 0;  // AVDISCARD_DEFAULT
    int32_t skipFrame = 0;
    int32_t skipIdct = 0;
    int32_t idctAlgo = 0;  // FF_IDCT_AUTO
    int32_t errorDetection = 1;
    int32_t errorConcealment = 3;
    int32_t syncType = kSyncAudio;
    int32_t autoexit = 0;
    int32_t exitOnKeyDown = 0;
    int32_t exitOnMouseDown = 0;
    int32_t loop = 1;
    int32_t framedrop = -1;
    std::string windowTitle;
    std::string videoFilters;
    int32_t rdftSpeed = 20;  // ms
    int32_t showMode = kShowNone;
    std::string audioCodecName;
    std::string subtitleCodecName;
    std::string videoCodecName;

    int32_t ignoredSwitch = 0;  // "-i"

    // Generic options ("-default" and unknown names), passed to the input
    // and to the decoders; owned by the run's option sets.
    AVDictionary* formatOptions = nullptr;
    AVDictionary* codecOptions = nullptr;
};

}  // namespace qbplay

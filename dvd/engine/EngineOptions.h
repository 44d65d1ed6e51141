// The option words the engine is opened with.
#pragma once

#include <string>

#include "audio/ac3/Ac3Downmix.h"

namespace dvdengine {

struct EngineOptions {
    int readMode = 0;
    int audioTrack = 0;
    int audioCoding = 0;       // IFO coding: 0 AC-3, 2 MPEG-1, 3 MPEG-2 ext, 4 LPCM, 6 DTS
    int subpictureTrack = -1;  // negative: none
    double ac3Gain = ac3::DownmixSettings::kDefaultGain;
    int subpictureShift = 0;
    int titlePalette = 1;
    int reserve = 1;
    int audioMode = 0;      // 0, 1, 3: 44.1 kHz; 2: save AC-3; 4: keep 48 kHz
    int frameRateCode = 3;  // 0..4; any other value: no conversion
    int detectPulldown = 1;
    int forceFilm = 0;
    int title = 0;
    int angle = 1;
    int lumaAdjust = 0;
    int lumaGain = 128;
    int lumaOffset = 0;
    int avDelayFix = 0;
    int fieldMode = 4;
    int reserved = 1;
    int surroundFilter = 1;
    int bufferMB = 10;
    int bufferOnDisk = 0;
    std::string audioOutputPath;  // where save mode writes the AC-3 track
};

}  // namespace dvdengine

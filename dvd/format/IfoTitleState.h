// State of one open "ifo" title: the title list, the engine and the two clocks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/MPEG2Dec.h"
#include "nav/TitleList.h"

namespace dvdformat {

struct IfoTitleState {
    dvd::TitleList titles;
    dvdengine::MPEG2Dec engine;
    std::vector<std::string> vobs;
    int title = 0;
    double videoClock = 0.0;  // microseconds
    double audioClock = 0.0;  // microseconds
    double frameRate = 25.0;
    int audioRate = 44100;
    bool framePending = false;
    bool pcmPending = false;
    bool ended = false;
    dvdengine::EngineFrame frame;
    int width = 0;
    int height = 0;
    const int16_t* pcm = nullptr;
    int pcmCount = 0;
};

}  // namespace dvdformat

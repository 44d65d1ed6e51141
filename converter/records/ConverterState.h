// Everything one converter object keeps for its runs besides the stream and
// file lists (those belong to the transcode stage), made of one record per
// owner and thread: the option values, the frame path's work, the title
// records, the controls other threads use and the results.
#pragma once

#include <cstdarg>

#include "records/CodingWork.h"
#include "records/RunControl.h"
#include "records/RunResults.h"
#include "records/RunSettings.h"
#include "records/TitleQueue.h"

namespace qbconv {

class TranscodeStage;

struct ConverterState : RunSettings, CodingWork, TitleQueue, RunControl, RunResults {
    ConverterState();
    ~ConverterState();
    ConverterState(const ConverterState&) = delete;
    ConverterState& operator=(const ConverterState&) = delete;

    TranscodeStage* stage = nullptr;  // the object's transcode stage, set by the constructor

    // Start values of everything a run may change (the reset at run start).
    void ResetForRun();
    // Frees what a run left: option sets, stats file, buffers, titles.
    void ReleaseRunState();
};

// The FFmpeg interrupt callback of every input and output: 1 once more
// than one termination request was seen.
int ConverterInterruptCallback(void* opaque);
// Quiet runs' log callback: drops everything.
void ConverterSilentLogCallback(void* avcl, int level, const char* fmt, va_list vl);

}  // namespace qbconv

// The converter: runs one FFmpeg-style conversion at a time on its caller's
// thread; other threads may pause, resume or stop it and read its times.
#pragma once

#include <cstdint>

#include "IFOInfo.h"

// Outcome of the last ConvertFiles.
enum EConvertOutcome : int32_t {
    CONVERT_NOT_RUN = 0,  // no run has ended yet
    CONVERT_DONE = 1,     // the inputs were converted to their end
    CONVERT_STOPPED = 2,  // Stop ended the run; the outputs end where it stopped
    CONVERT_FAILED = 3,   // an option, a file or a step failed (see the texts)
};

struct SConvertResult {
    EConvertOutcome eOutcome;
    int32_t iError;      // FFmpeg error code of the failure, 0 otherwise
    char szStep[32];     // "options", "inputs", "outputs", "transcode"; empty when none failed
    char szOption[128];  // option word or file name that failed, empty when none
    char szReason[512];  // the failure as logged, without the newline
};

class CConverter {
public:
    virtual ~CConverter() = default;
    // argv[0] is a program name and is not read; "-d" as argv[1] runs
    // quietly. pTitles (may be null) holds iTitleCount IFOInfo records that
    // the DVD title inputs take in turn. Always returns 0: ask GetLastResult.
    virtual int ConvertFiles(int argc, char** argv, IFOInfo* pTitles, int iTitleCount) = 0;
    virtual int Pause() = 0;
    virtual int Resume() = 0;
    virtual int Stop() = 0;
    // Seconds: the duration of the last opened input, the output time reached.
    virtual double GetTotalTime() = 0;
    virtual double GetCurrentTime() = 0;
    // The outcome of the last ended run. 0, or QB_E_POINTER for a null pResult.
    virtual int GetLastResult(SConvertResult* pResult) = 0;
};

// A new converter, or null while the media library is not initialised.
CConverter* CreateConverter();

// Everything one converter object keeps for its runs besides the stream and
// file lists (those belong to the transcode stage): option values, remembered
// names, counters, the title records, the pause/stop gate, the two times and
// the outcome of the last run.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
}

#include "Converter.h"
#include "IFOInfo.h"
#include "XSyncObject.h"
#include "core/ConverterOptionBlock.h"
#include "core/PauseGate.h"
#include "options/OptionSets.h"

namespace qbconv {

class TranscodeStage;

// Steps named in a failed run's result.
inline constexpr const char* kStepOptions = "options";
inline constexpr const char* kStepInputs = "inputs";
inline constexpr const char* kStepOutputs = "outputs";
inline constexpr const char* kStepTranscode = "transcode";

struct RunResult {
    EConvertOutcome outcome = CONVERT_NOT_RUN;
    int error = 0;
    std::string step;
    std::string option;
    std::string reason;
    bool logged = false;  // the reason was written to the log when the failure was met
};

// Passed to Fail by callers that have logged the reason themselves.
inline constexpr bool kReasonLogged = true;

struct ConverterState {
    ConverterState();
    ~ConverterState();
    ConverterState(const ConverterState&) = delete;
    ConverterState& operator=(const ConverterState&) = delete;

    // Conversion thread only, unless said otherwise.
    ConverterOptionBlock options;
    std::string video_codec_name, audio_codec_name, subtitle_codec_name;  // vcodec, acodec, scodec
    qbopt::OptionSets option_sets;  // codec_options, format_options, scaler_options
    int32_t pass = 0;
    std::string pass_log_prefix;
    int32_t video_sync = -1;  // -1 auto, 0 passthrough, 1 cfr, 2 vfr
    std::string stats_file_name;
    std::unique_ptr<FILE, int (*)(FILE*)> stats_file{nullptr, std::fclose};
    int32_t reading_stdin = 0;
    int32_t quiet = 0;
    std::atomic<int32_t> termination_count{0};  // read by the interrupt callback on any thread
    int64_t video_bytes = 0, audio_bytes = 0, header_bytes = 0;
    int32_t frames_duplicated = 0, frames_dropped = 0;
    std::vector<uint8_t> audio_work, silence_work;
    int32_t video_out_size = 262144;
    std::vector<uint8_t> video_out;
    AVIOInterruptCB interrupt_callback{};  // set once by the constructor

    // The run's copy of the caller's title records and their count.
    std::vector<IFOInfo> title_options;
    bool titles_given = false;
    int32_t next_title = 0;

    // Any thread.
    PauseGate pause_gate;
    std::atomic<int32_t> stop_requested{0};
    std::atomic<double> total_time{0.0};
    std::atomic<double> current_time{0.0};

    // Guards last_result, which GetLastResult reads from any thread.
    std::mutex result_lock;
    RunResult last_result;  // guarded by result_lock
    RunResult run_result;   // the running run's, conversion thread only

    TranscodeStage* stage = nullptr;  // the object's transcode stage, set by the constructor

    // Start values of everything a run may change (the reset at run start).
    void ResetForRun();
    // Frees what a run left: option sets, stats file, buffers, titles.
    void ReleaseRunState();

    // The title record the next DVD title input takes: the caller's records
    // in turn, then defaults once they are used up.
    IFOInfo TakeNextTitle();

    // The main loop's check before each packet: false when a Stop came;
    // else waits while paused, then true.
    bool ShouldContinue();

    // Makes `result` the last result, as GetLastResult reports it.
    void PublishResult(const RunResult& result);
    // Fills *pResult with the last result; QB_E_POINTER for a null pointer.
    int CopyLastResult(SConvertResult* pResult);

    // Records the first failure of the run; returns `code`. `logged`: the
    // caller wrote the reason to the log, so nothing repeats it.
    int Fail(const char* step, int code, const std::string& option, const std::string& reason,
             bool logged = false);
    // Logs the message at fatal level and records it as the failure.
    [[gnu::format(printf, 5, 6)]] int FatalError(const char* step, int code,
                                                 const std::string& option, const char* fmt, ...);
};

// The FFmpeg interrupt callback of every input and output: 1 once more
// than one termination request was seen.
int ConverterInterruptCallback(void* opaque);
// Quiet runs' log callback: drops everything.
void ConverterSilentLogCallback(void* avcl, int level, const char* fmt, va_list vl);

}  // namespace qbconv

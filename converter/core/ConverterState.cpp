// Per-object converter state: run reset, release, titles, the gate check.
#include "core/ConverterState.h"

#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

#include "MediaLibrary.h"

namespace qbconv {

ConverterState::ConverterState() {
    // The interrupt callback is bound to this object once, and the gate starts open so no run
    // waits before a Pause.
    interrupt_callback.callback = ConverterInterruptCallback;
    interrupt_callback.opaque = this;
    pause_gate.Open();
}

ConverterState::~ConverterState() = default;

void ConverterState::ResetForRun() {
    // Clears per-run options and counters; titles, the stop request, the gate and the last result
    // are left to the caller, and run_result goes back to not-run so Fail can record this run's
    // first failure.
    options = ConverterOptionBlock{};
    video_codec_name.clear();
    audio_codec_name.clear();
    subtitle_codec_name.clear();
    option_sets.Reset();
    pass = 0;
    pass_log_prefix.clear();
    video_sync = -1;
    stats_file_name.clear();
    stats_file.reset();
    reading_stdin = 0;
    quiet = 0;
    termination_count = 0;
    video_bytes = audio_bytes = header_bytes = 0;
    frames_duplicated = frames_dropped = 0;
    audio_work.clear();
    silence_work.clear();
    video_out_size = 262144;
    video_out.clear();
    total_time = 0.0;
    current_time = 0.0;
    run_result = RunResult{};
}

void ConverterState::ReleaseRunState() {
    stats_file.reset();
    stats_file_name.clear();
    option_sets.Release();
    audio_work = {};
    silence_work = {};
    video_out = {};
    title_options = {};
    titles_given = false;
}

IFOInfo ConverterState::TakeNextTitle() {
    // The counter moves on with every call, even past the end: with two records the calls give
    // record 0, then record 1, then default records from then on.
    const int32_t i = next_title++;
    if (i >= 0 && static_cast<size_t>(i) < title_options.size())
        return title_options[static_cast<size_t>(i)];
    return IFOInfo();
}

bool ConverterState::ShouldContinue() {
    // The stop flag is read before waiting, so a Stop that opens a paused gate lets this call
    // return true and the next one false.
    if (stop_requested.load()) return false;
    pause_gate.Pass();
    return true;
}

void ConverterState::PublishResult(const RunResult& result) {
    std::lock_guard<std::mutex> g(result_lock);
    last_result = result;
}

int ConverterState::CopyLastResult(SConvertResult* pResult) {
    if (!pResult) return QB_E_POINTER;
    std::lock_guard<std::mutex> g(result_lock);
    const RunResult& r = last_result;
    *pResult = SConvertResult{};
    pResult->eOutcome = r.outcome;
    pResult->iError = r.error;
    std::snprintf(pResult->szStep, sizeof(pResult->szStep), "%s", r.step.c_str());
    std::snprintf(pResult->szOption, sizeof(pResult->szOption), "%s", r.option.c_str());
    std::snprintf(pResult->szReason, sizeof(pResult->szReason), "%s", r.reason.c_str());
    return 0;
}

int ConverterState::Fail(const char* step, int code, const std::string& option,
                         const std::string& reason, bool logged) {
    // Only the first failure of a run is kept; later calls change nothing and just hand back their
    // own code.
    if (run_result.outcome != CONVERT_FAILED) {
        run_result.outcome = CONVERT_FAILED;
        run_result.error = code;
        run_result.step = step;
        run_result.option = option;
        run_result.reason = reason;
        run_result.logged = logged;
    }
    return code;
}

int ConverterState::FatalError(const char* step, int code, const std::string& option,
                               const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    // Messages longer than 1023 characters are cut; trailing newlines are stripped from the
    // recorded reason but kept in the log.
    std::vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    av_log(nullptr, AV_LOG_FATAL, "%s", buf);
    std::string reason = buf;
    while (!reason.empty() && reason.back() == '\n') reason.pop_back();
    return Fail(step, code, option, reason, kReasonLogged);
}

int ConverterInterruptCallback(void* opaque) {
    const ConverterState* s = static_cast<const ConverterState*>(opaque);
    // Only a second termination request aborts blocking I/O; a null opaque never does.
    return s && s->termination_count.load() > 1 ? 1 : 0;
}

void ConverterSilentLogCallback(void*, int, const char*, va_list) {}

}  // namespace qbconv

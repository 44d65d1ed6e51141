// Per-object converter state: construction, the reset at run start, the
// release after a run, and the callbacks every run installs.
#include "records/ConverterState.h"

namespace qbconv {

// The interrupt callback gets this object, so it can read termination_count. The gate starts open,
// so ShouldContinue does not block the first run.
ConverterState::ConverterState() {
    interrupt_callback.callback = ConverterInterruptCallback;
    interrupt_callback.opaque = this;
    pause_gate.Open();
}

ConverterState::~ConverterState() = default;

// Puts back the start values; termination_count goes to 0 so the interrupt callback stops
// answering 1 after an earlier run, and run_result is cleared so Fail records again.
void ConverterState::ResetForRun() {
    options = ConverterOptionBlock{};
    video_codec_name.clear();
    audio_codec_name.clear();
    subtitle_codec_name.clear();
    option_sets.Reset();
    pass = 0;
    pass_log_prefix.clear();
    video_sync = -1;
    stats_file_name.clear();
    // Closes an open stats file through the fclose deleter.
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

// Answers 1 only from the second termination request on (count 2 or more); a single request, or a
// null opaque, answers 0.
int ConverterInterruptCallback(void* opaque) {
    const ConverterState* s = static_cast<const ConverterState*>(opaque);
    return s && s->termination_count.load() > 1 ? 1 : 0;
}

void ConverterSilentLogCallback(void*, int, const char*, va_list) {}

}  // namespace qbconv

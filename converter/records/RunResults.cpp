// Recording a run's first failure and publishing the last run's result.
#include "records/RunResults.h"

#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

#include "MediaLibrary.h"

namespace qbconv {

// Swapped in under the lock, so CopyLastResult on another thread never reads a half-written
// record.
void RunResults::PublishResult(const RunResult& result) {
    std::lock_guard<std::mutex> g(result_lock);
    last_result = result;
}

// A null pointer answers QB_E_POINTER without taking the lock. Otherwise the struct is zeroed, and
// snprintf cuts each text to its field and ends it with a terminator.
int RunResults::CopyLastResult(SConvertResult* pResult) {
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

// Only the first failure of a run is kept; later calls change nothing but still return their code,
// so callers can write return Fail(...).
int RunResults::Fail(const char* step, int code, const std::string& option,
                     const std::string& reason, bool logged, RunFailure failure) {
    if (run_result.outcome != CONVERT_FAILED) {
        run_result.outcome = CONVERT_FAILED;
        run_result.failure = failure;
        run_result.error = code;
        run_result.step = step;
        run_result.option = option;
        run_result.reason = reason;
        run_result.logged = logged;
    }
    return code;
}

int RunResults::FatalError(const char* step, int code, const std::string& option, const char* fmt,
                           ...) {
    // Messages longer than 1023 bytes are cut to fit the buffer.
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    // Passed through "%s" so that percent signs in the formatted text are not read as formats
    // again.
    av_log(nullptr, AV_LOG_FATAL, "%s", buf);
    std::string reason = buf;
    while (!reason.empty() && reason.back() == '\n') reason.pop_back();
    // Marked as logged, because the message was just written to the log.
    return Fail(step, code, option, reason, kReasonLogged);
}

}  // namespace qbconv

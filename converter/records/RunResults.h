// How a run ended: the failure the run recorded first and the last run's
// result as the converter's callers read it.
#pragma once

#include <mutex>
#include <string>

#include "Converter.h"

namespace qbconv {

// Steps named in a failed run's result.
inline constexpr const char* kStepOptions = "options";
inline constexpr const char* kStepInputs = "inputs";
inline constexpr const char* kStepOutputs = "outputs";
inline constexpr const char* kStepTranscode = "transcode";

// What failed a run, for the decisions taken on the result; the texts are
// for people.
enum class RunFailure {
    none,
    nothing_given,  // no input and no output file: the usage was printed
    failed,         // an option, a file or a step failed
};

struct RunResult {
    EConvertOutcome outcome = CONVERT_NOT_RUN;
    RunFailure failure = RunFailure::none;
    int error = 0;
    std::string step;
    std::string option;
    std::string reason;
    bool logged = false;  // the reason was written to the log when the failure was met
};

// Passed to Fail by callers that have logged the reason themselves.
inline constexpr bool kReasonLogged = true;

// Owned by the converter object. run_result: the conversion thread's, during
// a run; last_result: published at the end of a run, read from any thread.
struct RunResults {
    std::mutex result_lock;  // guards last_result
    RunResult last_result;   // guarded by result_lock
    RunResult run_result;    // the running run's, conversion thread only

    // Makes `result` the last result, as GetLastResult reports it.
    void PublishResult(const RunResult& result);
    // Fills *pResult with the last result; QB_E_POINTER for a null pointer.
    int CopyLastResult(SConvertResult* pResult);

    // Records the first failure of the run; returns `code`. `logged`: the
    // caller wrote the reason to the log, so nothing repeats it.
    int Fail(const char* step, int code, const std::string& option, const std::string& reason,
             bool logged = false, RunFailure failure = RunFailure::failed);
    // Logs the message at fatal level and records it as the failure.
    [[gnu::format(printf, 5, 6)]] int FatalError(const char* step, int code,
                                                 const std::string& option, const char* fmt, ...);
};

}  // namespace qbconv

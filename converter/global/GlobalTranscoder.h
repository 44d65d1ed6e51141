// The global-state transcoder: one process-wide converter state and
// transcode stage, driven with its own option table, flavour of the stage,
// terminal and signal handling.
#pragma once

#include <atomic>
#include <memory>

#include "Converter.h"
#include "records/ConverterState.h"
#include "transcode/TranscodeStage.h"

namespace qbcmd {
class QuietLogScope;
}
namespace qbopt {
struct ParseContext;
}

namespace qbglobal {

class GlobalTranscoder {
public:
    // The process's one instance (never destroyed: the termination handler counts into it).
    static GlobalTranscoder& Instance();

    // One run on the caller's thread; 0 (the outcome goes to LastResult).
    int Main(int argc, char** argv);
    // Any thread.
    int Stop();
    // The calling program is the whole process: -timelimit and -max_alloc are taken.
    void OwnProcess();
    double TotalTime() const;
    double CurrentTime() const;
    int LastResult(SConvertResult* pResult);

    qbconv::ConverterState& State() { return m_state; }

private:
    GlobalTranscoder();
    void Run(int argc, char** argv, std::unique_ptr<qbcmd::QuietLogScope>& quiet);
    // The clean-up: files, streams and run state released, terminal back,
    // the signal that ended the run named. Returns; a second call finds nothing.
    void Release();
    static void ThenExit(qbopt::ParseContext& ctx);

    // Run thread only, unless the field says otherwise.
    std::unique_ptr<qbconv::TranscodeStage> m_stage;
    qbconv::ConverterState m_state;  // its atomics and last result: any thread
    bool m_thenExitRan = false;
    std::atomic<bool> m_ownsProcess{false};  // set once by the program, read by each run
};

}  // namespace qbglobal

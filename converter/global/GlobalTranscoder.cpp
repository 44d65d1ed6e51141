// The global-state transcoder's run: reset, log options, quiet mode,
// terminal and signals, parse, the shared checks and transcode, clean-up.
#include "global/GlobalTranscoder.h"

#include <signal.h>

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "MediaLibrary.h"
#include "Transcoder.h"
#include "commandline/ArgScan.h"
#include "commandline/LogCallback.h"
#include "core/ConverterHandlers.h"
#include "core/ConverterTable.h"
#include "core/RunSteps.h"
#include "core/TranscodeStageFactory.h"
#include "global/StreamMapping.h"
#include "global/TerminalMode.h"
#include "global/TerminationSignals.h"
#include "options/FileOptions.h"
#include "options/OptionParser.h"
#include "options/ParseContext.h"
#include "records/StageFlavour.h"
#include "records/TranscodeRecords.h"

namespace qbglobal {

using namespace qbconv;

namespace {

void DumpInput(const TranscodeLists& lists, int fileIndex) {
    // An index outside the list is a no-op. The 0 passed to av_dump_format prints the file as an
    // input.
    if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= lists.input_files.size()) return;
    const InputFileEntry& file = *lists.input_files[static_cast<size_t>(fileIndex)];
    av_dump_format(file.ctx.get(), fileIndex, file.filename.c_str(), 0);
}

// Only 'c' or 'C' prints the prompt, which gives the order in which the command's parts must be
// typed.
void WriteCommandPrompt(int key) {
    if (key == 'c' || key == 'C')
        std::fputs("\nEnter command: <target> <time> <command>[ <argument>]\n", stderr);
}

void PrintProgressLine(const std::string& line) {
    // The trailing spaces cover what is left of a longer previous line, and '\r' makes the next
    // progress line overwrite this one. The flush is needed because the line ends without a
    // newline.
    av_log(nullptr, AV_LOG_INFO, "%s    \r", line.c_str());
    std::fflush(stderr);
}

// Fills the stage's hooks with this file's printers and the terminal restore, so the terminal is
// restored at the end of the stage's loop; the stage then calls them at those points.
StageFlavour TranscoderFlavour() {
    StageFlavour f;
    f.input_opened = DumpInput;
    f.setup_done = PrintStreamMapping;
    f.progress_line = PrintProgressLine;
    f.key_read = WriteCommandPrompt;
    f.loop_end = RestoreTerminal;
    f.key_help = true;
    f.leave_on_termination = true;
    f.log_discontinuity = true;
    return f;
}

// Inside a host the options that limit the whole process are refused; the
// program that is the process takes them.
const qbopt::ToolInfo& TranscoderToolInfo(bool ownsProcess) {
    // Both records are function-local statics, so the reference returned outlives every run.
    static const qbopt::ToolInfo hosted{"qbconvert", true, PrintConverterUsage};
    static const qbopt::ToolInfo program{"qbconvert", false, PrintConverterUsage};
    return ownsProcess ? program : hosted;
}

}  // namespace

GlobalTranscoder& GlobalTranscoder::Instance() {
    // It is allocated with new and never deleted, so no destructor runs at exit while a handler
    // may still count into m_state. The static initialisation builds it exactly once, even with
    // several threads.
    static GlobalTranscoder* instance = new GlobalTranscoder();
    return *instance;
}

// The handler's counter is pointed at m_state before Run installs any handler, as
// SetTerminationCounter requires.
GlobalTranscoder::GlobalTranscoder() : m_stage(CreateTranscodeStage()) {
    m_stage->SetFlavour(TranscoderFlavour());
    m_state.stage = m_stage.get();
    SetTerminationCounter(&m_state.termination_count);
}

int GlobalTranscoder::Main(int argc, char** argv) {
    ConverterState& s = m_state;
    // The level is saved because the log options taken in Run change the global log level; it is
    // put back after the clean-up.
    const int logLevel = av_log_get_level();
    // These per-run fields are reset so that a second Main in the same process starts from a clean
    // state.
    s.stop_requested = 0;
    s.title_options.clear();
    s.titles_given = false;
    s.next_title = 0;
    s.ResetForRun();
    ResetTerminationSignal();
    m_thenExitRan = false;

    std::unique_ptr<qbcmd::QuietLogScope> quiet;
    // argc is forced to 0 when argv is null, so parsing never trusts a count that has no vector
    // behind it.
    Run(argv ? argc : 0, argv, quiet);
    // Release runs even when ThenExit already ran it, and the second call finds nothing left to
    // free. The quiet scope ends only afterwards, so clean-up messages still go through it.
    Release();
    quiet.reset();
    av_log_set_level(logLevel);

    RunResult result = s.run_result;
    // When parsing found nothing to do, but ThenExit ran and no input was opened, an empty
    // RunResult is published instead of that failure.
    if (result.failure == RunFailure::nothing_given && m_thenExitRan &&
        m_stage->InputFileCount() == 0)
        result = RunResult{};
    // Any outcome other than failed becomes CONVERT_STOPPED if Stop was called or a signal was
    // counted, and CONVERT_DONE otherwise. For example, a run interrupted by one SIGINT has
    // termination_count 1 and so ends as stopped.
    if (result.outcome != CONVERT_FAILED)
        result.outcome =
            s.stop_requested.load() || s.termination_count.load() ? CONVERT_STOPPED : CONVERT_DONE;
    s.PublishResult(result);
    return 0;
}

void GlobalTranscoder::Run(int argc, char** argv, std::unique_ptr<qbcmd::QuietLogScope>& quiet) {
    ConverterState& s = m_state;
    qbopt::FileOptions fileOptions;
    fileOptions.Reset(false, &s.option_sets);

    const qbopt::OptionTable table = TranscoderOptionTable();
    // Log options are taken first, so s.quiet is known before deciding on raw mode and SIGQUIT.
    TakeLogOptions(s, table, TranscoderToolInfo(m_ownsProcess.load()),
                   transcoder_silent_log_callback, argc, argv, quiet);
    // In quiet mode the terminal is left as it is and SIGQUIT keeps its default action; SIGINT,
    // SIGTERM and SIGXCPU are always caught.
    if (!s.quiet) {
        EnterRawMode();
        InstallTerminationHandler(SIGQUIT);
    }
    // The network layer stays as the library's initialisation left it.
    InstallTerminationHandler(SIGINT);
    InstallTerminationHandler(SIGTERM);
    InstallTerminationHandler(SIGXCPU);

    // ThenExit is handed to the parser as a plain function, which is why it is static and reaches
    // the object through Instance.
    ParseAndTranscode(s, *m_stage, table, fileOptions, TranscoderToolInfo(m_ownsProcess.load()),
                      ThenExit, argc, argv);
}

void GlobalTranscoder::Release() {
    // The stage frees files and streams first, then the run state is released. The terminal is
    // restored only if the loop end has not done it already, and the signal is named last.
    m_stage->Release(m_state);
    m_state.ReleaseRunState();
    if (RawModeActive()) RestoreTerminal();
    if (const int sig = TerminationSignal())
        av_log(nullptr, AV_LOG_INFO, "Received signal %d: terminating.\n", sig);
}

void GlobalTranscoder::ThenExit(qbopt::ParseContext& ctx) {
    (void)ctx;
    GlobalTranscoder& t = Instance();
    // The flag lets Main tell a run that ended through ThenExit from one that was given nothing.
    t.m_thenExitRan = true;
    t.Release();
}

void GlobalTranscoder::OwnProcess() { m_ownsProcess = true; }

int GlobalTranscoder::Stop() {
    // Only the flag is stored; the run reacts to it, and Main maps it to CONVERT_STOPPED.
    m_state.stop_requested = 1;
    return 0;
}

// Atomic loads, so another thread can poll the times during a run.
double GlobalTranscoder::TotalTime() const { return m_state.total_time.load(); }

double GlobalTranscoder::CurrentTime() const { return m_state.current_time.load(); }

int GlobalTranscoder::LastResult(SConvertResult* pResult) {
    return m_state.CopyLastResult(pResult);
}

}  // namespace qbglobal

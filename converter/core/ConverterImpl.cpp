// The converter object: one run from the argument vector to the release.
#include "core/ConverterImpl.h"

#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "MediaLibrary.h"
#include "commandline/ArgScan.h"
#include "commandline/LogCallback.h"
#include "core/ConverterHandlers.h"
#include "core/ConverterTable.h"
#include "core/RunSteps.h"
#include "core/TranscodeStageFactory.h"
#include "options/FileOptions.h"
#include "options/OptionParser.h"

namespace qbconv {

CConverterImpl::CConverterImpl() : CConverterImpl(CreateTranscodeStage()) {}

// A null stage is swapped for the pending one, so m_stage is never null; the state keeps a plain
// pointer to it, through which the handlers reach the stage.
CConverterImpl::CConverterImpl(std::unique_ptr<TranscodeStage> stage) : m_stage(std::move(stage)) {
    if (!m_stage) m_stage = CreatePendingTranscodeStage();
    m_state.stage = m_stage.get();
}

// The destructor releases once more, after any run's own release.
CConverterImpl::~CConverterImpl() { ReleaseConversion(); }

int CConverterImpl::ConvertFiles(int argc, char** argv, IFOInfo* pTitles, int iTitleCount) {
    ConverterState& s = m_state;
    s.title_options.clear();
    s.titles_given = pTitles != nullptr;
    s.next_title = 0;
    // Title records are copied before the reset, which leaves them alone; a null array marks
    // titles as not given, while a non-null array with a count of 0 adds none but still counts as
    // given.
    if (pTitles && iTitleCount > 0) s.title_options.assign(pTitles, pTitles + iTitleCount);

    s.ResetForRun();
    std::unique_ptr<qbcmd::QuietLogScope> quiet;
    // A null argv runs with zero arguments.
    Run(argv ? argc : 0, argv, quiet);
    ReleaseConversion();
    // The silencer outlives the release, so messages from the release go through the same callback
    // as the run's.
    quiet.reset();

    RunResult result = s.run_result;
    // A recorded failure stands; otherwise the outcome is stopped if a Stop arrived, else done.
    // The return value is always 0, and callers read the outcome through GetLastResult.
    if (result.outcome != CONVERT_FAILED)
        result.outcome = s.stop_requested.load() ? CONVERT_STOPPED : CONVERT_DONE;
    s.PublishResult(result);
    // A finished run's requests do not reach the next one.
    s.stop_requested = 0;
    // Reopening the gate keeps a pause left over from this run from blocking the next one.
    s.pause_gate.Open();
    return 0;
}

void CConverterImpl::Run(int argc, char** argv, std::unique_ptr<qbcmd::QuietLogScope>& quiet) {
    ConverterState& s = m_state;
    qbopt::FileOptions fileOptions;
    // File options are fresh for each run and bound to the state's option sets.
    fileOptions.Reset(false, &s.option_sets);

    const qbopt::OptionTable table = ConverterOptionTable();
    // Log options are taken from the arguments before the full parse and transcode.
    TakeLogOptions(s, table, ConverterToolInfo(), ConverterSilentLogCallback, argc, argv, quiet);
    ParseAndTranscode(s, *m_stage, table, fileOptions, ConverterToolInfo(), nullptr, argc, argv);
}

void CConverterImpl::ReleaseConversion() {
    m_stage->Release(m_state);
    m_state.ReleaseRunState();
}

int CConverterImpl::Pause() {
    m_state.pause_gate.Close();
    return 0;
}

int CConverterImpl::Resume() {
    m_state.pause_gate.Open();
    return 0;
}

int CConverterImpl::Stop() {
    m_state.stop_requested = 1;
    // Opening the gate wakes a paused loop, so its next check sees the stop.
    m_state.pause_gate.Open();
    return 0;
}

double CConverterImpl::GetTotalTime() { return m_state.total_time.load(); }

double CConverterImpl::GetCurrentTime() { return m_state.current_time.load(); }

int CConverterImpl::GetLastResult(SConvertResult* pResult) {
    return m_state.CopyLastResult(pResult);
}

}  // namespace qbconv

CConverter* CreateConverter() {
    // No converter is made until the media library reports initialization; otherwise the caller
    // gets a new object to own.
    if (!g_bMediaLibraryInitialized.load()) return nullptr;
    return new qbconv::CConverterImpl();
}

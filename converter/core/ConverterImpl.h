// The converter object: a thin facade that runs one conversion from an
// argument vector over its state, its option table and its transcode stage.
#pragma once

#include <memory>

#include "Converter.h"
#include "commandline/LogCallback.h"
#include "records/ConverterState.h"
#include "transcode/TranscodeStage.h"

namespace qbconv {

class CConverterImpl final : public CConverter {
public:
    CConverterImpl();
    explicit CConverterImpl(std::unique_ptr<TranscodeStage> stage);
    ~CConverterImpl() override;

    int ConvertFiles(int argc, char** argv, IFOInfo* pTitles, int iTitleCount) override;
    int Pause() override;
    int Resume() override;
    int Stop() override;
    double GetTotalTime() override;
    double GetCurrentTime() override;
    int GetLastResult(SConvertResult* pResult) override;

    ConverterState& State() { return m_state; }
    TranscodeStage& Stage() { return *m_stage; }

private:
    // Everything of a run up to the release; a quiet run's silencer lives in `quiet`.
    void Run(int argc, char** argv, std::unique_ptr<qbcmd::QuietLogScope>& quiet);
    void ReleaseConversion();

    std::unique_ptr<TranscodeStage> m_stage;
    ConverterState m_state;
};

}  // namespace qbconv

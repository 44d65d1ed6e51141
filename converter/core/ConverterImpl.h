// The converter object: a thin facade that runs one conversion from an
// argument vector over its state, its option table and its transcode stage.
#pragma once

#include <memory>

#include "Converter.h"
#include "core/ConverterState.h"
#include "core/TranscodeStage.h"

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
    void Run(int argc, char** argv);
    void ReleaseConversion();

    std::unique_ptr<TranscodeStage> m_stage;
    ConverterState m_state;
};

}  // namespace qbconv

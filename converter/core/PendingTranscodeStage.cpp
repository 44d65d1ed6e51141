// Placeholder transcode stage: keeps the file names and fails the transcode
// step, so that option parsing and validation run in full.
#include <string>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "core/TranscodeStageFactory.h"
#include "options/FileOptions.h"
#include "options/NumberParse.h"
#include "options/ParseContext.h"
#include "records/ConverterState.h"

namespace qbconv {

namespace {

// Keeps the file names the parser hands over without opening anything, so InputFileCount and
// OutputFileCount report what parsing saw. Any per-file option, and the transcode itself, fail
// with ENOSYS.
class PendingTranscodeStage final : public TranscodeStage {
public:
    int OpenInput(ConverterState& conv, qbopt::ParseContext&, qbopt::FileOptions& o,
                  const char* filename) override {
        m_inputs.emplace_back(filename);
        // The options gathered for this input are reset once it is recorded, so the next file name
        // starts from fresh options; OpenOutput passes false in the same place.
        o.Reset(true, &conv.option_sets);
        return 0;
    }
    int OpenOutput(ConverterState& conv, qbopt::ParseContext&, qbopt::FileOptions& o,
                   const char* filename) override {
        m_outputs.emplace_back(filename);
        o.Reset(false, &conv.option_sets);
        return 0;
    }
    int HandleFileOption(ConverterState& conv, qbopt::ParseContext&, qbopt::FileOptions&,
                         const char* opt, const char*) override {
        // Every per-file option is refused, so a command line that uses one stops at the options
        // step with that option named in the failure.
        return conv.FatalError(kStepOptions, AVERROR(ENOSYS), opt,
                               "Option '%s' needs the transcode stage, which is not built in\n",
                               opt);
    }
    int InputFileCount() const override { return static_cast<int>(m_inputs.size()); }
    int OutputFileCount() const override { return static_cast<int>(m_outputs.size()); }
    int Transcode(ConverterState& conv) override {
        // Fails even when both counts are non-zero, so a run through this stage always ends with a
        // recorded transcode failure rather than success.
        return conv.FatalError(kStepTranscode, AVERROR(ENOSYS), "",
                               "The transcode stage is not built in: nothing was converted\n");
    }
    // Both lists are emptied, so both counts read zero after a release.
    void Release(ConverterState&) override {
        m_inputs.clear();
        m_outputs.clear();
    }

private:
    std::vector<std::string> m_inputs;
    std::vector<std::string> m_outputs;
};

}  // namespace

// Each call returns a new stage with empty name lists.
std::unique_ptr<TranscodeStage> CreatePendingTranscodeStage() {
    return std::make_unique<PendingTranscodeStage>();
}

}  // namespace qbconv

// The transcode stage facade over the opening, selection, set-up and loop parts.
#include "transcode/TranscodeStageImpl.h"

#include <cstring>

#include "options/FileOptions.h"
#include "options/ParseContext.h"
#include "records/ConverterState.h"
#include "records/StageFlavour.h"
#include "transcode/Concatenation.h"
#include "transcode/EncodeOptions.h"
#include "transcode/FrameCoding.h"
#include "transcode/InputOpening.h"
#include "transcode/OutputOpening.h"
#include "transcode/PacketLoop.h"
#include "transcode/PresetFiles.h"
#include "transcode/Progress.h"
#include "transcode/StreamSelection.h"
#include "transcode/TargetPresets.h"

namespace qbconv {

namespace {

// Holds the file and stream lists for the whole run. Inputs and outputs opened during the parse
// land in m_lists, which Transcode and Release later work on.
class FileTranscodeStage final : public TranscodeStage {
public:
    // A null coding falls back to the copy-only hooks, so m_coding is never null. A null concat
    // stays null and is passed on as is, which makes -concat refused.
    FileTranscodeStage(std::unique_ptr<FrameCoding> coding, std::unique_ptr<Concatenation> concat)
        : m_coding(coding ? std::move(coding) : CreateCopyOnlyCoding()),
          m_concat(std::move(concat)) {}

    int OpenInput(ConverterState& conv, qbopt::ParseContext&, qbopt::FileOptions& o,
                  const char* filename) override {
        // The interrupt is pointed at the current state before the open, since OpenInputFile
        // receives it together with conv.
        m_interrupt.conv = &conv;
        const int err = OpenInputFile(conv, m_interrupt, m_lists, o, filename);
        // On success the new file is the last one in the list, so the flavour hook gets size minus
        // one as its index. The hook is not called on failure.
        if (err >= 0 && m_flavour.input_opened)
            m_flavour.input_opened(m_lists, static_cast<int>(m_lists.input_files.size()) - 1);
        return err;
    }
    int OpenOutput(ConverterState& conv, qbopt::ParseContext&, qbopt::FileOptions& o,
                   const char* filename) override {
        return OpenOutputFile(conv, m_lists, o, filename, m_concat.get());
    }
    int HandleFileOption(ConverterState& conv, qbopt::ParseContext& ctx, qbopt::FileOptions& o,
                         const char* opt, const char* arg) override {
        // Names are compared without a leading dash. Any name not matched below is refused with
        // ENOSYS.
        if (std::strcmp(opt, "map") == 0) return ParseStreamMap(conv, m_lists, o, arg);
        if (std::strcmp(opt, "target") == 0) return ApplyTarget(conv, ctx, o, m_lists, arg);
        if (std::strcmp(opt, "apre") == 0 || std::strcmp(opt, "vpre") == 0 ||
            std::strcmp(opt, "spre") == 0 || std::strcmp(opt, "fpre") == 0)
            return ApplyOptionPreset(conv, ctx, opt, arg);
        if (std::strcmp(opt, "map_channel") == 0) return ParseChannelMap(conv, m_lists, o, arg);
        return conv.FatalError(kStepOptions, AVERROR(ENOSYS), opt,
                               "Option '%s' is not supported yet\n", opt);
    }
    int InputFileCount() const override { return static_cast<int>(m_lists.input_files.size()); }
    int OutputFileCount() const override { return static_cast<int>(m_lists.output_files.size()); }
    int Transcode(ConverterState& conv) override {
        m_interrupt.conv = &conv;
        // The progress report is reset on every call, so each run starts with fresh counters,
        // keeping only the flavour's line sink.
        m_progress = ProgressReport{};
        m_progress.line_sink = m_flavour.progress_line;
        return RunTranscoding(conv, LoopParts{m_lists, *m_coding, m_progress, m_interrupt,
                                              m_lastKeyPoll, &m_flavour, m_concat.get()});
    }
    // Closes the coders while the streams they use are still in the lists, and only then clears
    // the lists.
    void Release(ConverterState& conv) override {
        m_coding->Close(conv, m_lists);
        m_lists.Clear();
    }
    void SetFlavour(const StageFlavour& flavour) override { m_flavour = flavour; }

private:
    TranscodeLists m_lists;
    std::unique_ptr<FrameCoding> m_coding;
    std::unique_ptr<Concatenation> m_concat;
    ProgressReport m_progress;
    InputInterrupt m_interrupt;
    int64_t m_lastKeyPoll = 0;
    // Copied in by SetFlavour. Its callbacks are read at each OpenInput and Transcode, so it must
    // be set before those calls.
    StageFlavour m_flavour;
};

}  // namespace

std::unique_ptr<TranscodeStage> CreateFileTranscodeStage(std::unique_ptr<FrameCoding> coding,
                                                         std::unique_ptr<Concatenation> concat) {
    return std::make_unique<FileTranscodeStage>(std::move(coding), std::move(concat));
}

}  // namespace qbconv

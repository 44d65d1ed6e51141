// The hook where the transcode work plugs into the converter: opening
// inputs and outputs while the options are parsed, the options that need
// the opened files, the set-up with the main loop, and the release of the
// stream and file lists. Each converter object owns one stage.
#pragma once

#include <memory>

namespace qbopt {
struct FileOptions;
struct ParseContext;
}  // namespace qbopt

namespace qbconv {

struct ConverterState;
struct StageFlavour;

class TranscodeStage {
public:
    virtual ~TranscodeStage() = default;

    // Each returns 0, or a negative code after recording the failure with
    // ConverterState::FatalError (or ctx.Fail); a negative result ends the run.
    // -i: opens an input with the current per-file options, then resets them.
    virtual int OpenInput(ConverterState& conv, qbopt::ParseContext& ctx, qbopt::FileOptions& o,
                          const char* filename) = 0;
    // A plain argument: opens an output, then resets the per-file options.
    virtual int OpenOutput(ConverterState& conv, qbopt::ParseContext& ctx, qbopt::FileOptions& o,
                           const char* filename) = 0;
    // -map, -map_channel, -target, -apre/-vpre/-spre/-fpre: `opt` as written.
    virtual int HandleFileOption(ConverterState& conv, qbopt::ParseContext& ctx,
                                 qbopt::FileOptions& o, const char* opt, const char* arg) = 0;

    virtual int InputFileCount() const = 0;
    virtual int OutputFileCount() const = 0;

    // Set-up and main loop over the opened files. 0 when the loop ended
    // (inputs used up, or Stop: conv.stop_requested tells), negative on failure.
    virtual int Transcode(ConverterState& conv) = 0;

    // Closes and frees every opened file and stream; a second call finds nothing.
    virtual void Release(ConverterState& conv) = 0;

    // The transcoder's differences from the converter (kept by the stage).
    virtual void SetFlavour(const StageFlavour&) {}
};

}  // namespace qbconv

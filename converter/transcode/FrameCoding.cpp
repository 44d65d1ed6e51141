// The default frame-coding hooks: no decoders or encoders are built in yet.
#include "transcode/FrameCoding.h"

extern "C" {
#include <libavutil/error.h>
}

#include "records/ConverterState.h"

namespace qbconv {

namespace {

// Every hook that would need a codec refuses. Setting up an encoder or opening a decoder records a
// fatal ENOSYS with the stream's numbers. Decoding returns ENOSYS without recording anything.
// Draining and closing do nothing, since nothing was opened.
class CopyOnlyCoding final : public FrameCoding {
public:
    int SetUpEncoder(ConverterState& conv, TranscodeLists&, OutputStreamEntry& ost) override {
        // Uses the chosen encoder's name when there is one, else the name of the stream's codec
        // id.
        const char* name =
            ost.encoder ? ost.encoder->name : avcodec_get_name(ost.stream->codecpar->codec_id);
        return conv.FatalError(
            kStepTranscode, AVERROR(ENOSYS), "",
            "Output stream #%d:%d needs encoding (codec %s), which is not built in: "
            "use -c copy\n",
            ost.output_file, ost.stream_index, name);
    }
    int OpenDecoder(ConverterState& conv, TranscodeLists&, InputStreamEntry& ist) override {
        return conv.FatalError(kStepTranscode, AVERROR(ENOSYS), "",
                               "Decoding of input stream #%d:%d is not built in\n", ist.input_file,
                               ist.stream->index);
    }
    int DecodePacket(ConverterState&, TranscodeLists&, InputStreamEntry&,
                     const AVPacket*) override {
        return AVERROR(ENOSYS);
    }
    int DrainEncoders(ConverterState&, TranscodeLists&) override { return 0; }
    void Close(ConverterState&, TranscodeLists&) override {}
};

}  // namespace

// Returns a fresh hooks object owned by the caller.
std::unique_ptr<FrameCoding> CreateCopyOnlyCoding() { return std::make_unique<CopyOnlyCoding>(); }

}  // namespace qbconv

// Attachment dumps; a name taken from the file's own tag never leaves the folder.
#include "transcode/AttachmentDump.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "LibavOwners.h"
#include "records/ConverterState.h"
#include "transcode/StageSupport.h"

namespace qbconv {

// Writes the stream's extradata bytes out as a whole file. A stream without extradata only logs a
// warning and returns 0, so it does not stop the run.
int DumpAttachment(ConverterState& conv, AVFormatContext* fmt, int fileIndex, AVStream* st,
                   const std::string& filename) {
    if (!st->codecpar->extradata || st->codecpar->extradata_size <= 0) {
        av_log(nullptr, AV_LOG_WARNING, "No extradata to dump in stream #%d:%d.\n", fileIndex,
               st->index);
        return 0;
    }
    std::string name = filename;
    if (name.empty()) {
        const AVDictionaryEntry* tag =
            av_dict_get(st->metadata, "filename", nullptr, AV_DICT_MATCH_CASE);
        // Only a name taken from the tag goes through SafeBaseName; a `filename` given by the
        // caller is used as it stands.
        if (tag) name = SafeBaseName(tag->value);
    }
    // This is reached when there is no tag, or when SafeBaseName turned the tag into an empty
    // name.
    if (name.empty())
        return conv.FatalError(kStepInputs, AVERROR(EINVAL), "dump_attachment",
                               "No filename specified and no 'filename' tagin stream #%d:%d.\n",
                               fileIndex, st->index);
    AVIOContext* opened = nullptr;
    // The output is opened with the input's interrupt callback, so a blocking open can be cut
    // short the same way as the input's reads.
    if (avio_open2(&opened, name.c_str(), AVIO_FLAG_WRITE, &fmt->interrupt_callback, nullptr) < 0)
        return conv.FatalError(kStepInputs, AVERROR(EIO), "dump_attachment",
                               "Could not open file %s for writing.\n", name.c_str());
    // IoPtr takes over the opened context, so it is released on every return from here on.
    const qbav::IoPtr out(opened);
    avio_write(out.get(), st->codecpar->extradata, st->codecpar->extradata_size);
    avio_flush(out.get());
    return 0;
}

}  // namespace qbconv

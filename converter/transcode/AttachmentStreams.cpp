// Attachment streams from files.
#include "transcode/AttachmentStreams.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "LibavOwners.h"
#include "options/FileOptions.h"
#include "records/ConverterState.h"
#include "transcode/OutputStreams.h"

namespace qbconv {

namespace {

// Fonts are the usual attachments; muxers that store attachments want a
// codec id or a "mimetype" tag, which -metadata can still give for others.
AVCodecID CodecFromExtension(const std::string& name) {
    // Only the text after the last dot counts, compared without case. "Font.TTF" gives
    // AV_CODEC_ID_TTF and "a.tar.otf" gives OTF. A name with no dot, or with any other extension,
    // gives AV_CODEC_ID_NONE.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return AV_CODEC_ID_NONE;
    const char* ext = name.c_str() + dot + 1;
    if (!strcasecmp(ext, "ttf")) return AV_CODEC_ID_TTF;
    if (!strcasecmp(ext, "otf")) return AV_CODEC_ID_OTF;
    return AV_CODEC_ID_NONE;
}

}  // namespace

// Each name is read into memory whole and then becomes one attachment stream, in order. The first
// failure returns at once, and the streams already added stay in the lists.
int AddAttachmentStreams(ConverterState& conv, TranscodeLists& lists, const qbopt::FileOptions& o,
                         AVFormatContext* oc, const char* filename) {
    for (const std::string& name : o.attachments) {
        AVIOContext* raw = nullptr;
        if (avio_open2(&raw, name.c_str(), AVIO_FLAG_READ, &oc->interrupt_callback, nullptr) < 0)
            return conv.FatalError(kStepOutputs, AVERROR(EIO), "attach",
                                   "Could not open attachment file %s.\n", name.c_str());
        qbav::IoPtr in(raw);
        const int64_t size = avio_size(in.get());
        // The whole length must be known before reading. A file whose size cannot be found, or an
        // empty file, is therefore a failure.
        if (size <= 0)
            return conv.FatalError(kStepOutputs, AVERROR(EIO), "attach",
                                   "Could not get size of the attachment %s.\n", name.c_str());
        // The size plus its padding must fit in an int, because extradata_size and avio_read's
        // count are ints. For example, a file of INT32_MAX bytes is rejected.
        if (size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
            return conv.FatalError(kStepOutputs, AVERROR(ENOMEM), "attach",
                                   "Attachment %s too large to fit into memory.\n", name.c_str());
        // The padding bytes after the data are zeroed, as libavcodec expects of extradata.
        auto* data = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!data)
            return conv.FatalError(kStepOutputs, AVERROR(ENOMEM), "attach",
                                   "Attachment %s too large to fit into memory.\n", name.c_str());
        const int got = avio_read(in.get(), data, static_cast<int>(size));
        if (got != size) {
            // Until it is attached to the stream, the buffer belongs to this loop, so every early
            // return must free it.
            av_free(data);
            return conv.FatalError(kStepOutputs, AVERROR(EIO), "attach",
                                   "Could not read the attachment %s.\n", name.c_str());
        }
        OutputStreamEntry* ost =
            NewOutputStream(conv, lists, o, oc, AVMEDIA_TYPE_ATTACHMENT, filename);
        if (!ost) {
            av_free(data);
            return AVERROR(EINVAL);
        }
        ost->copy_packets = 0;
        ost->source_stream = -1;
        ost->attachment_file = name;
        AVCodecParameters* par = ost->stream->codecpar;
        par->codec_type = AVMEDIA_TYPE_ATTACHMENT;
        // The id is guessed from the extension only when NewOutputStream left it unset.
        if (par->codec_id == AV_CODEC_ID_NONE) par->codec_id = CodecFromExtension(name);
        // Any earlier extradata is freed, and from here on codecpar owns the buffer.
        av_freep(&par->extradata);
        par->extradata = data;
        par->extradata_size = static_cast<int>(size);
        const size_t slash = name.rfind('/');
        // The tag gets the base name after the last '/', so "fonts/a.ttf" is stored as "a.ttf".
        // AV_DICT_DONT_OVERWRITE keeps any filename tag the stream already carries.
        av_dict_set(&ost->stream->metadata, "filename",
                    slash == std::string::npos ? name.c_str() : name.c_str() + slash + 1,
                    AV_DICT_DONT_OVERWRITE);
    }
    return 0;
}

}  // namespace qbconv

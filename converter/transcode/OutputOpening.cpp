// Output opening; the file is created later by CreateOutputFile.
#include "transcode/OutputOpening.h"

#include <sys/stat.h>

#include <cstring>

extern "C" {
#include <libavutil/avstring.h>
}

#include "options/FileOptions.h"
#include "records/ConverterState.h"
#include "transcode/AttachmentStreams.h"
#include "transcode/MetadataCopy.h"
#include "transcode/StageSupport.h"
#include "transcode/StreamSelection.h"

namespace qbconv {

// Only local files are checked: any other protocol, or a path that stat cannot find, passes with
// 0. A "file:" prefix is stripped first, so "file:out.mp4" is checked as "out.mp4". An existing
// file passes only when overwrite is set and no_overwrite is not, so no_overwrite wins when both
// are set.
int CheckOverwrite(ConverterState& conv, const std::string& filename) {
    const char* proto = avio_find_protocol_name(filename.c_str());
    if (!proto || std::strcmp(proto, "file") != 0) return 0;
    const char* path = filename.c_str();
    av_strstart(path, "file:", &path);
    struct stat info {};
    if (stat(path, &info) != 0) return 0;
    if (conv.options.overwrite && !conv.options.no_overwrite) return 0;
    return conv.FatalError(kStepOutputs, AVERROR(EEXIST), conv.options.no_overwrite ? "n" : "y",
                           "File '%s' already exists and is not overwritten without -y\n",
                           filename.c_str());
}

// Muxers flagged AVFMT_NOFILE write no file, so they return 0 before any check. For the others,
// the overwrite check runs again right before the file is created.
int CreateOutputFile(ConverterState& conv, OutputFileEntry& out) {
    AVFormatContext* oc = out.ctx.get();
    if (oc->oformat->flags & AVFMT_NOFILE) return 0;
    if (CheckOverwrite(conv, out.filename) < 0) return AVERROR(EEXIST);
    qbav::DictionaryPtr opts;
    AVDictionary* raw = nullptr;
    // avio_open2 takes the entries it uses out of the dictionary it is given. It therefore gets a
    // copy, which keeps out.muxer_options whole for the muxer, and the leftover copy is freed
    // whether or not the open succeeded.
    av_dict_copy(&raw, out.muxer_options.get(), 0);
    const int err =
        avio_open2(&oc->pb, out.filename.c_str(), AVIO_FLAG_WRITE, &oc->interrupt_callback, &raw);
    av_dict_free(&raw);
    if (err < 0) return FileFailure(conv, kStepTranscode, out.filename, err);
    return 0;
}

int OpenOutputFile(ConverterState& conv, TranscodeLists& lists, qbopt::FileOptions& o,
                   const char* filename, Concatenation* concat) {
    // A filename of "-" is turned into the "pipe:" protocol, and that name is used for every later
    // step and stored as the output's filename.
    const std::string name = std::strcmp(filename, "-") == 0 ? "pipe:" : filename;
    AVFormatContext* raw = nullptr;
    // An empty o.format lets the muxer be guessed from the name. If no context comes back but err
    // is not negative, EINVAL is reported in its place.
    const int err = avformat_alloc_output_context2(
        &raw, nullptr, o.format.empty() ? nullptr : o.format.c_str(), name.c_str());
    if (!raw) return FileFailure(conv, kStepOutputs, name, err < 0 ? err : AVERROR(EINVAL));
    auto out = std::make_unique<OutputFileEntry>();
    out->ctx.reset(raw);
    // The output shares the converter's interrupt callback, which CreateOutputFile later hands to
    // avio_open2.
    raw->interrupt_callback = conv.interrupt_callback;
    out->filename = name;

    if (std::strcmp(raw->oformat->name, "ffm") == 0)
        return conv.FatalError(kStepOutputs, AVERROR(ENOSYS), "",
                               "%s: streaming server outputs are not supported\n", name.c_str());
    // firstStream marks where this output's stream records begin. Each failure below trims
    // lists.output_streams back to it, so a refused output leaves no stream records behind.
    const size_t firstStream = lists.output_streams.size();
    if (SelectOutputStreams(conv, lists, o, raw, name.c_str(), concat) < 0) {
        lists.output_streams.resize(firstStream);
        return AVERROR(EINVAL);
    }
    if (AddAttachmentStreams(conv, lists, o, raw, name.c_str()) < 0) {
        lists.output_streams.resize(firstStream);
        return AVERROR(EINVAL);
    }
    AVDictionary* muxOpts = nullptr;
    av_dict_copy(&muxOpts, conv.option_sets.Format(), 0);
    out->muxer_options.reset(muxOpts);
    // This relies on each stream added to raw having appended exactly one record. For example, 3
    // earlier records plus 2 new streams gives 5 − 2 = 3.
    out->first_stream = static_cast<int32_t>(lists.output_streams.size() - raw->nb_streams);
    out->duration_limit = o.recording_time;
    out->start_offset = o.start_time;
    out->size_limit = o.limit_filesize;

    // Muxers flagged AVFMT_NEEDNUMBER need a frame-number pattern in the name, and
    // av_filename_number_test checks for it.
    if ((raw->oformat->flags & AVFMT_NEEDNUMBER) && !av_filename_number_test(name.c_str())) {
        lists.output_streams.resize(firstStream);
        return FileFailure(conv, kStepOutputs, name, AVERROR(EINVAL));
    }
    if (CheckOverwrite(conv, name) < 0) {
        lists.output_streams.resize(firstStream);
        return AVERROR(EEXIST);
    }
    // Both delays are given in seconds and stored in microseconds, so 0.5 becomes 500000.
    if (o.mux_preload != 0.0f) {
        AVDictionary* d = out->muxer_options.release();
        av_dict_set_int(&d, "preload", static_cast<int>(o.mux_preload * AV_TIME_BASE), 0);
        out->muxer_options.reset(d);
    }
    raw->max_delay = static_cast<int>(o.mux_max_delay * AV_TIME_BASE);
    if (conv.options.loop_output >= 0)
        av_log(nullptr, AV_LOG_WARNING, "-loop_output is deprecated, use -loop\n");

    // The reference is taken before the move; the unique_ptr keeps the object at the same address.
    // The entry is appended before its metadata is applied, because ApplyOutputMetadata expects
    // the output to be in lists already.
    OutputFileEntry& entry = *out;
    lists.output_files.push_back(std::move(out));
    if (ApplyOutputMetadata(conv, lists, o, entry) < 0) return AVERROR(EINVAL);
    // The reset happens only after a success. It prepares o for the next output named on the
    // command line.
    o.Reset(false, &conv.option_sets);
    return 0;
}

}  // namespace qbconv

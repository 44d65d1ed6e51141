// Automatic stream choice (largest picture, most channels, first subtitle)
// and the stream maps.
#include "transcode/StreamSelection.h"

#include <cstdlib>
#include <string>

#include "options/FileOptions.h"
#include "options/StreamSpecifier.h"
#include "records/ConverterState.h"
#include "transcode/Concatenation.h"
#include "transcode/EncodeOptions.h"
#include "transcode/OutputStreams.h"

namespace qbconv {

namespace {

// An output stream of the input's media type is created and linked to its source and sync streams,
// channel maps are applied, and the input is marked as used. A null stream from NewOutputStream
// becomes EINVAL.
int Link(ConverterState& conv, TranscodeLists& lists, const qbopt::FileOptions& o,
         AVFormatContext* oc, const char* filename, int32_t source, int32_t sync) {
    InputStreamEntry& ist = *lists.input_streams[source];
    OutputStreamEntry* ost =
        NewOutputStream(conv, lists, o, oc, ist.stream->codecpar->codec_type, filename);
    if (!ost) return AVERROR(EINVAL);
    ost->source_stream = source;
    ost->sync_input = sync;
    ApplyChannelMaps(o, lists, *ost);
    ist.ignored = 0;
    return 0;
}

// Index of the input stream of `type` with the largest score (first wins on ties; score 0 never),
// or -1.
int32_t Best(const TranscodeLists& lists, AVMediaType type) {
    int32_t best = -1;
    int64_t bestScore = 0;
    for (size_t i = 0; i < lists.input_streams.size(); i++) {
        const AVCodecParameters* p = lists.input_streams[i]->stream->codecpar;
        if (p->codec_type != type) continue;
        // Video scores by picture area, widened to 64 bits before the multiply, and other types
        // score by channel count. Only a strictly larger score wins, so 1280x720 followed by
        // 1920x1080 picks the second, and equal scores keep the first.
        const int64_t score = type == AVMEDIA_TYPE_VIDEO
                                  ? static_cast<int64_t>(p->width) * p->height
                                  : p->ch_layout.nb_channels;
        if (score > bestScore) {
            bestScore = score;
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

}  // namespace

int SelectOutputStreams(ConverterState& conv, TranscodeLists& lists, const qbopt::FileOptions& o,
                        AVFormatContext* oc, const char* filename, Concatenation* concat) {
    // Without -map, at most one video, one audio and one subtitle stream are chosen automatically.
    // Each is chosen only when the muxer has a default codec of that type, or, for subtitles, when
    // a subtitle codec name was given.
    if (o.stream_maps.empty()) {
        const AVOutputFormat* of = oc->oformat;
        // Concat mode links video and audio through the Concatenation object instead of Best, and
        // fails without one. The audio branch below is then skipped.
        if (conv.options.concat) {
            if (!concat)
                return conv.FatalError(kStepOutputs, AVERROR(ENOSYS), "concat",
                                       "This stage cannot concatenate inputs\n");
            if (!o.video_disable && of->video_codec != AV_CODEC_ID_NONE &&
                concat->LinkStreams(conv, lists, o, oc, filename, AVMEDIA_TYPE_VIDEO) < 0)
                return AVERROR(EINVAL);
            if (!o.audio_disable && of->audio_codec != AV_CODEC_ID_NONE &&
                concat->LinkStreams(conv, lists, o, oc, filename, AVMEDIA_TYPE_AUDIO) < 0)
                return AVERROR(EINVAL);
        } else if (!o.video_disable && of->video_codec != AV_CODEC_ID_NONE) {
            const int32_t i = Best(lists, AVMEDIA_TYPE_VIDEO);
            // The chosen stream syncs with itself. When no video stream scores above 0, -1 is
            // returned and nothing is linked.
            if (i >= 0 && Link(conv, lists, o, oc, filename, i, i) < 0) return AVERROR(EINVAL);
        }
        if (!conv.options.concat && !o.audio_disable && of->audio_codec != AV_CODEC_ID_NONE) {
            const int32_t i = Best(lists, AVMEDIA_TYPE_AUDIO);
            if (i >= 0 && Link(conv, lists, o, oc, filename, i, i) < 0) return AVERROR(EINVAL);
        }
        if (!o.subtitle_disable &&
            (of->subtitle_codec != AV_CODEC_ID_NONE || !conv.subtitle_codec_name.empty())) {
            // Only the first subtitle input stream is taken.
            for (size_t i = 0; i < lists.input_streams.size(); i++) {
                if (lists.input_streams[i]->stream->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
                    continue;
                if (Link(conv, lists, o, oc, filename, static_cast<int32_t>(i),
                         static_cast<int32_t>(i)) < 0)
                    return AVERROR(EINVAL);
                break;
            }
        }
        return 0;
    }
    // Explicit maps are linked in the order they were given. Entries disabled by a negative map
    // are skipped.
    for (const qbopt::StreamMapEntry& map : o.stream_maps) {
        if (map.disabled) continue;
        const InputFileEntry& file = *lists.input_files[map.file_index];
        // Map indices count within one file, and first_stream turns them into indices of the
        // global input stream list.
        const int32_t source = file.first_stream + map.stream_index;
        const AVMediaType type = lists.input_streams[source]->stream->codecpar->codec_type;
        // Streams of a disabled type are skipped silently. Any type other than video, audio,
        // subtitle, data or attachment ends the run.
        if ((type == AVMEDIA_TYPE_SUBTITLE && o.subtitle_disable) ||
            (type == AVMEDIA_TYPE_AUDIO && o.audio_disable) ||
            (type == AVMEDIA_TYPE_VIDEO && o.video_disable) ||
            (type == AVMEDIA_TYPE_DATA && o.data_disable))
            continue;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO &&
            type != AVMEDIA_TYPE_SUBTITLE && type != AVMEDIA_TYPE_DATA &&
            type != AVMEDIA_TYPE_ATTACHMENT)
            return conv.FatalError(kStepOutputs, AVERROR(EINVAL), "map",
                                   "Cannot map stream #%d:%d - unsupported type.\n", map.file_index,
                                   map.stream_index);
        const int32_t sync =
            lists.input_files[map.sync_file_index]->first_stream + map.sync_stream_index;
        if (Link(conv, lists, o, oc, filename, source, sync) < 0) return AVERROR(EINVAL);
    }
    return 0;
}

// The argument is read as an optional '-', an input file index, an optional ':' specifier, and an
// optional ',' followed by a sync file index and specifier.
int ParseStreamMap(ConverterState& conv, const TranscodeLists& lists, qbopt::FileOptions& o,
                   const char* arg) {
    std::string text = arg;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.erase(0, 1);
    const int32_t fileCount = static_cast<int32_t>(lists.input_files.size());

    int32_t syncFile = -1, syncStream = -1;
    const size_t comma = text.find(',');
    if (comma != std::string::npos) {
        const std::string sync = text.substr(comma + 1);
        text.resize(comma);
        char* tail = nullptr;
        // strtol with base 0 accepts decimal, 0x hex or leading-zero octal. The one character
        // after the number is skipped, and the first stream of that file whose match returns 1 for
        // the rest becomes the sync stream. In "0:1,1:a", for example, the sync part is file 1
        // with specifier "a".
        syncFile = static_cast<int32_t>(std::strtol(sync.c_str(), &tail, 0));
        if (syncFile < 0 || syncFile >= fileCount)
            return conv.FatalError(kStepOptions, AVERROR(EINVAL), "map",
                                   "Invalid sync file index: %d.\n", syncFile);
        if (*tail) tail++;
        AVFormatContext* ic = lists.input_files[syncFile]->ctx.get();
        for (unsigned i = 0; i < ic->nb_streams; i++) {
            if (qbcmd::MatchStreamSpecifier(ic, ic->streams[i], tail) == 1) {
                syncStream = static_cast<int32_t>(i);
                break;
            }
        }
        if (syncStream < 0)
            return conv.FatalError(
                kStepOptions, AVERROR(EINVAL), "map",
                "Sync stream specification in map %s does not match any streams.\n", text.c_str());
    }
    char* tail = nullptr;
    const int32_t file = static_cast<int32_t>(std::strtol(text.c_str(), &tail, 0));
    if (file < 0 || file >= fileCount)
        return conv.FatalError(kStepOptions, AVERROR(EINVAL), "map",
                               "Invalid input file index: %d.\n", file);
    // The specifier starts after a ':', and any other remainder is passed on unchanged.
    const char* spec = *tail == ':' ? tail + 1 : tail;
    AVFormatContext* ic = lists.input_files[file]->ctx.get();
    bool changed = false;
    // A negative map only disables earlier maps of this file whose stream matches. It counts as a
    // change whenever any map exists, even if none matched.
    if (negative) {
        for (qbopt::StreamMapEntry& m : o.stream_maps) {
            if (m.file_index == file &&
                qbcmd::MatchStreamSpecifier(ic, ic->streams[m.stream_index], spec) > 0) {
                m.disabled = 1;
            }
        }
        changed = !o.stream_maps.empty();
    } else {
        // A positive map adds one entry per matching stream, in stream order, each syncing with
        // itself unless a sync stream was given. A negative match result ends the run.
        for (unsigned i = 0; i < ic->nb_streams; i++) {
            const int r = qbcmd::MatchStreamSpecifier(ic, ic->streams[i], spec);
            if (r < 0)
                return conv.FatalError(kStepOptions, r, "map", "Invalid stream specifier: %s.\n",
                                       spec);
            if (r == 0) continue;
            qbopt::StreamMapEntry m{0, file, static_cast<int32_t>(i), file,
                                    static_cast<int32_t>(i)};
            if (syncFile >= 0) {
                m.sync_file_index = syncFile;
                m.sync_stream_index = syncStream;
            }
            o.stream_maps.push_back(m);
            changed = true;
        }
    }
    // A map that adds nothing, or a negative map with no earlier maps, is fatal and is reported
    // with the argument exactly as given.
    if (!changed)
        return conv.FatalError(kStepOptions, AVERROR(EINVAL), "map",
                               "Stream map '%s' matches no streams.\n", arg);
    return 0;
}

}  // namespace qbconv

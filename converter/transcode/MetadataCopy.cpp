// Metadata maps, chapters and hand-set metadata.
#include "transcode/MetadataCopy.h"

#include <cstdlib>
#include <string>

#include "options/FileOptions.h"
#include "options/StreamSpecifier.h"
#include "records/ConverterState.h"

namespace qbconv {

namespace {

// Says where a metadata specifier points: 'g' is the file, 's' is the streams matching `stream`,
// and 'c' or 'p' is the chapter or program at `index`. The defaults give the global dictionary.
struct MetaSpec {
    char type = 'g';
    int index = 0;
    std::string stream;  // stream specifier for 's'
};

// An empty text means the global dictionary. "s" alone keeps an empty stream specifier, and
// "s:a:0" keeps "a:0". "c:2" gives chapter 2 and "c" gives chapter 0, with the number read by
// strtol in base 0. Any other first letter, or "s" followed by something other than ':', is fatal.
int ParseSpec(ConverterState& conv, const std::string& text, MetaSpec* spec) {
    *spec = MetaSpec{};
    if (text.empty()) return 0;
    spec->type = text[0];
    const char* rest = text.c_str() + 1;
    switch (spec->type) {
    case 'g':
        return 0;
    case 's':
        if (*rest && *rest != ':')
            return conv.FatalError(kStepOutputs, AVERROR(EINVAL), "metadata",
                                   "Invalid metadata specifier %s.\n", rest);
        spec->stream = *rest ? rest + 1 : "";
        return 0;
    case 'c':
    case 'p':
        spec->index = *rest == ':' ? static_cast<int>(std::strtol(rest + 1, nullptr, 0)) : 0;
        return 0;
    default:
        return conv.FatalError(kStepOutputs, AVERROR(EINVAL), "metadata",
                               "Invalid metadata type %c.\n", spec->type);
    }
}

// The global, chapter or program dictionary of `ctx` by `spec`; null after a recorded failure.
AVDictionary** ContainerDict(ConverterState& conv, AVFormatContext* ctx, const MetaSpec& spec) {
    if (spec.type == 'g') return &ctx->metadata;
    const bool chapter = spec.type == 'c';
    // Any index outside 0..count-1 is fatal, which includes every index when the file has no
    // chapters or programs.
    const int count = static_cast<int>(chapter ? ctx->nb_chapters : ctx->nb_programs);
    if (spec.index < 0 || spec.index >= count) {
        conv.FatalError(kStepOutputs, AVERROR(EINVAL), "map_metadata",
                        "Invalid %s index %d while processing metadata maps.\n",
                        chapter ? "chapter" : "program", spec.index);
        return nullptr;
    }
    return chapter ? &ctx->chapters[spec.index]->metadata : &ctx->programs[spec.index]->metadata;
}

int CopyByMap(ConverterState& conv, qbopt::FileOptions& o, const std::string& outText,
              const std::string& inText, AVFormatContext* oc, AVFormatContext* ic) {
    MetaSpec out, in;
    if (ParseSpec(conv, outText, &out) < 0 || ParseSpec(conv, inText, &in) < 0)
        return AVERROR(EINVAL);
    // Naming a kind on either side of a map marks it manual, which turns off the automatic copy of
    // that kind in ApplyOutputMetadata. Programs have no such flag.
    for (char t : {out.type, in.type}) {
        if (t == 'g') o.metadata_global_manual = 1;
        if (t == 's') o.metadata_streams_manual = 1;
        if (t == 'c') o.metadata_chapters_manual = 1;
    }
    AVDictionary* source = nullptr;
    // Only the first input stream the specifier matches is the source; no match is fatal.
    if (in.type == 's') {
        bool found = false;
        for (unsigned i = 0; i < ic->nb_streams && !found; i++) {
            const int r = qbcmd::MatchStreamSpecifier(ic, ic->streams[i], in.stream.c_str());
            if (r < 0)
                return conv.FatalError(kStepOutputs, r, "map_metadata",
                                       "Invalid stream specifier %s.\n", in.stream.c_str());
            if (r > 0) {
                source = ic->streams[i]->metadata;
                found = true;
            }
        }
        if (!found)
            return conv.FatalError(kStepOutputs, AVERROR(EINVAL), "map_metadata",
                                   "Stream specifier %s does not match  any streams.\n",
                                   in.stream.c_str());
    } else {
        AVDictionary** d = ContainerDict(conv, ic, in);
        if (!d) return AVERROR(EINVAL);
        source = *d;
    }
    // Every matching output stream gets the source. An output specifier that matches none is not
    // an error.
    if (out.type == 's') {
        for (unsigned i = 0; i < oc->nb_streams; i++) {
            const int r = qbcmd::MatchStreamSpecifier(oc, oc->streams[i], out.stream.c_str());
            if (r < 0)
                return conv.FatalError(kStepOutputs, r, "map_metadata",
                                       "Invalid stream specifier %s.\n", out.stream.c_str());
            if (r > 0) av_dict_copy(&oc->streams[i]->metadata, source, AV_DICT_DONT_OVERWRITE);
        }
        return 0;
    }
    AVDictionary** d = ContainerDict(conv, oc, out);
    if (!d) return AVERROR(EINVAL);
    // AV_DICT_DONT_OVERWRITE keeps keys already present, so when several maps target one place,
    // the first to set a key wins.
    av_dict_copy(d, source, AV_DICT_DONT_OVERWRITE);
    return 0;
}

// Splits at the first '=': "title=a=b" sets title to "a=b", and "title=" passes null, which
// deletes the key. Hand-set values overwrite existing ones. A 'p' specifier reaches the default
// case and is fatal.
int SetByHand(ConverterState& conv, AVFormatContext* oc, const qbopt::SpecifiedValue& entry) {
    const size_t eq = entry.text.find('=');
    if (eq == std::string::npos)
        return conv.FatalError(kStepOutputs, AVERROR(EINVAL), "metadata",
                               "No '=' character in metadata string %s.\n", entry.text.c_str());
    const std::string key = entry.text.substr(0, eq);
    const std::string value = entry.text.substr(eq + 1);
    const char* v = value.empty() ? nullptr : value.c_str();
    MetaSpec spec;
    if (ParseSpec(conv, entry.specifier, &spec) < 0) return AVERROR(EINVAL);
    switch (spec.type) {
    case 's':
        for (unsigned i = 0; i < oc->nb_streams; i++) {
            const int r = qbcmd::MatchStreamSpecifier(oc, oc->streams[i], spec.stream.c_str());
            if (r < 0)
                return conv.FatalError(kStepOutputs, r, "metadata",
                                       "Invalid stream specifier %s.\n", spec.stream.c_str());
            if (r > 0) av_dict_set(&oc->streams[i]->metadata, key.c_str(), v, 0);
        }
        return 0;
    case 'c':
        if (spec.index < 0 || spec.index >= static_cast<int>(oc->nb_chapters))
            return conv.FatalError(kStepOutputs, AVERROR(EINVAL), "metadata",
                                   "Invalid chapter index %d in metadata specifier.\n", spec.index);
        av_dict_set(&oc->chapters[spec.index]->metadata, key.c_str(), v, 0);
        return 0;
    case 'g':
        av_dict_set(&oc->metadata, key.c_str(), v, 0);
        return 0;
    default:
        return conv.FatalError(kStepOutputs, AVERROR(EINVAL), "metadata",
                               "Invalid metadata specifier %s.\n", entry.specifier.c_str());
    }
}

}  // namespace

// Shifts chapters by the output start offset minus the input's timestamp offset, both rescaled to
// each chapter's time base. Example with time base 1/1000, start offset 10 s, input offset 0 and
// limit 30 s: offset is 10000 and limit 30000. A chapter 5000–20000 becomes 0–10000, one at
// 35000–50000 becomes 25000–30000, and one starting after 40000 stops the loop.
int CopyChapters(const InputFileEntry& in, OutputFileEntry& out, bool copyMetadata) {
    AVFormatContext* ic = in.ctx.get();
    AVFormatContext* oc = out.ctx.get();
    for (unsigned i = 0; i < ic->nb_chapters; i++) {
        const AVChapter* c = ic->chapters[i];
        const int64_t offset =
            av_rescale_q(out.start_offset - in.ts_offset, AV_TIME_BASE_Q, c->time_base);
        const int64_t limit = out.duration_limit == INT64_MAX
                                  ? INT64_MAX
                                  : av_rescale_q(out.duration_limit, AV_TIME_BASE_Q, c->time_base);
        if (c->end < offset) continue;
        // The loop stops at the first chapter that starts past the window, so later chapters are
        // never examined.
        if (limit != INT64_MAX && c->start > limit + offset) break;
        AVChapter* n = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!n) return AVERROR(ENOMEM);
        n->id = c->id;
        n->time_base = c->time_base;
        n->start = std::max<int64_t>(0, c->start - offset);
        n->end = std::min<int64_t>(limit, c->end - offset);
        if (copyMetadata) av_dict_copy(&n->metadata, c->metadata, 0);
        AVChapter** grown = static_cast<AVChapter**>(
            av_realloc_array(oc->chapters, oc->nb_chapters + 1, sizeof(*grown)));
        // The new chapter is freed on failure; chapters already appended stay with the output
        // context.
        if (!grown) {
            av_dict_free(&n->metadata);
            av_free(n);
            return AVERROR(ENOMEM);
        }
        oc->chapters = grown;
        oc->chapters[oc->nb_chapters++] = n;
    }
    return 0;
}

// The order matters. Maps run first, then chapters, then the automatic global and per-stream
// copies, which keep keys already present. Hand-set metadata comes last and overwrites everything
// before it.
int ApplyOutputMetadata(ConverterState& conv, TranscodeLists& lists, qbopt::FileOptions& o,
                        OutputFileEntry& out) {
    AVFormatContext* oc = out.ctx.get();
    const int32_t inputCount = static_cast<int32_t>(lists.input_files.size());
    for (const qbopt::SpecifiedValue& entry : o.metadata_map.entries) {
        char* tail = nullptr;
        // The text has the form "file[:spec]": "0:s:a" gives input 0 and specifier "s:a". The
        // character after the number is skipped whatever it is. A negative file index drops the
        // map.
        const int32_t index = static_cast<int32_t>(std::strtol(entry.text.c_str(), &tail, 0));
        if (index < 0) continue;
        if (index >= inputCount)
            return conv.FatalError(kStepOutputs, AVERROR(EINVAL), "map_metadata",
                                   "Invalid input file index %d while processing metadata maps\n",
                                   index);
        const std::string inSpec = *tail ? std::string(tail + 1) : std::string();
        if (CopyByMap(conv, o, entry.specifier, inSpec, oc, lists.input_files[index]->ctx.get()) <
            0)
            return AVERROR(EINVAL);
    }
    // An index past the inputs is either the automatic marker or fatal. The marker is replaced by
    // the first input that has chapters, or by -1 when none has.
    if (o.chapters_input_file >= inputCount) {
        if (o.chapters_input_file == qbopt::kChaptersAuto) {
            o.chapters_input_file = -1;
            for (int32_t i = 0; i < inputCount; i++)
                if (lists.input_files[i]->ctx->nb_chapters) {
                    o.chapters_input_file = i;
                    break;
                }
        } else {
            return conv.FatalError(kStepOutputs, AVERROR(EINVAL), "map_chapters",
                                   "Invalid input file index %d in chapter mapping.\n",
                                   o.chapters_input_file);
        }
    }
    // Chapter metadata is copied only when no map named chapters.
    if (o.chapters_input_file >= 0 && CopyChapters(*lists.input_files[o.chapters_input_file], out,
                                                   !o.metadata_chapters_manual) < 0)
        return conv.Fail(kStepOutputs, AVERROR(ENOMEM), "", "Out of memory copying chapters");
    // Without a global map, the first input's global metadata is copied, keeping keys already set.
    // With a recording limit, the copied "duration" key is removed.
    if (!o.metadata_global_manual && inputCount > 0) {
        av_dict_copy(&oc->metadata, lists.input_files[0]->ctx->metadata, AV_DICT_DONT_OVERWRITE);
        if (o.recording_time != qbopt::kNoRecordingLimit)
            av_dict_set(&oc->metadata, "duration", nullptr, 0);
    }
    if (!o.metadata_streams_manual) {
        // Covers only this output file's streams, from its first stream on. Streams with no input
        // source are skipped.
        for (size_t i = out.first_stream; i < lists.output_streams.size(); i++) {
            const OutputStreamEntry& ost = *lists.output_streams[i];
            if (ost.source_stream < 0) continue;
            av_dict_copy(&ost.stream->metadata,
                         lists.input_streams[ost.source_stream]->stream->metadata,
                         AV_DICT_DONT_OVERWRITE);
        }
    }
    for (const qbopt::SpecifiedValue& entry : o.metadata.entries)
        if (SetByHand(conv, oc, entry) < 0) return AVERROR(EINVAL);
    return 0;
}

}  // namespace qbconv

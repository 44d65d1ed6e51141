// Option-preset and encoder-preset files.
#include "transcode/PresetFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "LibavOwners.h"
#include "commandline/PresetSearch.h"
#include "commandline/SharedRows.h"
#include "options/FileOptions.h"
#include "options/OptionParser.h"
#include "options/ParseContext.h"
#include "records/ConverterState.h"
#include "transcode/StageSupport.h"

namespace qbconv {

namespace {

struct FileCloser {
    // This deleter makes the preset file close on every return from ApplyOptionPreset.
    void operator()(FILE* f) const { std::fclose(f); }
};

// A codec key of an option preset: remembered like -vcodec and stored as codec:<type>.
int StoreCodec(ConverterState& conv, qbopt::ParseContext& ctx, const char* key, const char* value) {
    // Keys that are not codec keys return 1, so the caller falls back to the generic handler.
    // Otherwise the result of ParseOption is clamped to at most 0; dcodec is stored but its name
    // is not remembered.
    const char* word = nullptr;
    if (std::strcmp(key, "acodec") == 0) {
        conv.audio_codec_name = value;
        word = "codec:a";
    } else if (std::strcmp(key, "vcodec") == 0) {
        conv.video_codec_name = value;
        word = "codec:v";
    } else if (std::strcmp(key, "scodec") == 0) {
        conv.subtitle_codec_name = value;
        word = "codec:s";
    } else if (std::strcmp(key, "dcodec") == 0) {
        word = "codec:d";
    } else {
        return 1;
    }
    return std::min(0, qbopt::ParseOption(ctx, word, value));
}

}  // namespace

int ApplyOptionPreset(ConverterState& conv, qbopt::ParseContext& ctx, const char* opt,
                      const char* arg) {
    // The option's first letter chooses the remembered codec name used in the preset search: 'a'
    // for audio, 'v' for video and anything else for subtitles, including "fpre".
    const bool isFile = std::strcmp(opt, "fpre") == 0;
    const std::string& codec = opt[0] == 'a'   ? conv.audio_codec_name
                               : opt[0] == 'v' ? conv.video_codec_name
                                               : conv.subtitle_codec_name;
    std::string tried;
    std::unique_ptr<FILE, FileCloser> f(qbcmd::OpenPresetFile(tried, arg, isFile, codec.c_str()));
    if (!f) {
        // strncmp with 16 matches any argument that begins with "libx264-lossless".
        if (std::strncmp(arg, "libx264-lossless", 16) == 0)
            return conv.FatalError(kStepOptions, AVERROR(EINVAL), opt,
                                   "Please use -preset <speed> -qp 0\n");
        return conv.FatalError(kStepOptions, AVERROR(ENOENT), opt,
                               "File for preset '%s' not found\n", arg);
    }
    // Lines are read up to 999 characters and those starting with '#' are skipped; every other
    // line must be key=value. For example, "vcodec=libx264" records the video codec name and sets
    // codec:v.
    char line[1000], key[1000], value[1000];
    for (;;) {
        line[0] = 0;
        // The trailing "\n" of the format also skips blank lines and leading blanks.
        if (std::fscanf(f.get(), "%999[^\n]\n", line) != 1) break;
        if (line[0] == '#') continue;
        if (std::sscanf(line, "%999[^=]=%999[^\n]\n", key, value) != 2)
            return conv.FatalError(kStepOptions, AVERROR(EINVAL), opt, "%s: Invalid syntax: '%s'\n",
                                   tried.c_str(), line);
        int err = StoreCodec(conv, ctx, key, value);
        if (err > 0) err = qbcmd::HandleGenericOption(ctx, key, value);
        if (err < 0)
            return conv.FatalError(kStepOptions, err, opt,
                                   "%s: Invalid option or argument: '%s', parsed as '%s' = '%s'\n",
                                   tried.c_str(), line, key, value);
    }
    return 0;
}

// For each non-empty base, the encoder-specific "<encoder>-<name>.avpreset" is tried before
// "<name>.avpreset", and the first one that opens wins. tried holds the last path attempted; paths
// of 1000 characters or more are skipped.
AVIOContext* OpenEncoderPreset(const std::string& name, const char* encoderName,
                               const AVIOInterruptCB* interrupt, std::string& tried,
                               const char* systemDir) {
    for (const std::string& base : qbcmd::PresetBases(systemDir)) {
        if (base.empty()) continue;
        std::string names[2];
        if (encoderName && *encoderName)
            names[0] = base + "/" + encoderName + "-" + name + ".avpreset";
        names[1] = base + "/" + name + ".avpreset";
        for (const std::string& candidate : names) {
            if (candidate.empty() || candidate.size() >= 1000) continue;
            tried = candidate;
            AVIOContext* in = nullptr;
            if (avio_open2(&in, candidate.c_str(), AVIO_FLAG_READ, interrupt, nullptr) >= 0)
                return in;
        }
    }
    return nullptr;
}

// Bytes are read one at a time, and a line ends at a newline, a NUL byte or end of file, so a last
// line without a newline still counts. The key is everything before the first '=', so "a=b=c"
// gives key a and value "b=c". A non-empty line without '=' fails with -1.
int ReadEncoderPreset(AVIOContext* in, AVDictionary** dict) {
    std::string line;
    for (;;) {
        const bool end = avio_feof(in);
        const int c = end ? 0 : avio_r8(in);
        if (!end && c != '\n' && c != 0) {
            line.push_back(static_cast<char>(c));
            continue;
        }
        if (!line.empty() && line[0] != '#') {
            const size_t eq = line.find('=');
            if (eq == std::string::npos) {
                av_log(nullptr, AV_LOG_FATAL, "Invalid line found in the preset file.\n");
                return -1;
            }
            // AV_DICT_DONT_OVERWRITE keeps entries already in the dictionary, and the first
            // occurrence of a key within the file.
            av_dict_set(dict, line.substr(0, eq).c_str(), line.c_str() + eq + 1,
                        AV_DICT_DONT_OVERWRITE);
        }
        line.clear();
        if (end) return 0;
    }
}

// A stream with no preset option returns 0 untouched. The encoder name, when there is one, lets an
// encoder-specific preset file be found first.
int ApplyEncoderPreset(ConverterState& conv, const qbopt::FileOptions& o, AVFormatContext* oc,
                       OutputStreamEntry& ost) {
    bool failed = false;
    const qbopt::SpecifiedValue* pre =
        LastMatch(conv, kStepOutputs, o.presets, oc, ost.stream, &failed);
    if (failed) return AVERROR(EINVAL);
    if (!pre) return 0;
    std::string tried;
    const qbav::IoPtr in(OpenEncoderPreset(pre->text, ost.encoder ? ost.encoder->name : nullptr,
                                           &oc->interrupt_callback, tried));
    if (!in)
        return conv.FatalError(kStepOutputs, AVERROR(ENOENT), "pre",
                               "Preset %s specified for stream %d:%d, but could not be opened.\n",
                               pre->text.c_str(), ost.output_file, ost.stream_index);
    // The options are released into a raw dictionary and taken back afterwards, so entries added
    // before a bad line are kept even when the read fails.
    AVDictionary* opts = ost.encoder_options.release();
    const int err = ReadEncoderPreset(in.get(), &opts);
    ost.encoder_options.reset(opts);
    if (err < 0)
        return conv.Fail(kStepOutputs, AVERROR(EINVAL), "pre",
                         "Invalid line found in the preset file");
    return 0;
}

}  // namespace qbconv

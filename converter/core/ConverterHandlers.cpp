// Handlers of the converter's own option rows: renames, remembered names,
// removed options, and the hand-over of file options to the transcode stage.
#include "core/ConverterHandlers.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "commandline/HelpText.h"
#include "commandline/LogCallback.h"
#include "commandline/SharedRows.h"
#include "core/ConverterTable.h"
#include "options/FileOptions.h"
#include "options/NumberParse.h"
#include "options/OptionParser.h"
#include "records/ConverterState.h"
#include "transcode/TranscodeStage.h"

namespace qbconv {

using namespace qbopt;

namespace {

// The context's tool pointer is cast back to the converter state; a context without one gives
// null, and the handlers that check it then return 0 without acting.
ConverterState* Conv(ParseContext& ctx) { return static_cast<ConverterState*>(ctx.tool); }

// Parses `word` with `arg` as if it had been written so.
int Forward(ParseContext& ctx, const char* word, const char* arg) {
    // ParseOption's error codes pass through unchanged, and any non-negative result becomes 0.
    int ret = ParseOption(ctx, word, arg);
    return ret < 0 ? ret : 0;
}

}  // namespace

void PrintConverterUsage() {
    av_log(nullptr, AV_LOG_INFO, "Quillbox media converter\n");
    av_log(nullptr, AV_LOG_INFO,
           "usage: %s [options] [[infile options] -i infile]... {[outfile options] outfile}...\n",
           "qbconvert");
    av_log(nullptr, AV_LOG_INFO, "\n");
}

const ToolInfo& ConverterToolInfo() {
    static const ToolInfo info{"qbconvert", true, PrintConverterUsage};
    return info;
}

// Prints the usage line and the help sections built from the context's own table, so the converter
// and transcoder tables each list their own rows.
int HandleHelp(ParseContext& ctx, const char*, const char*) {
    qbcmd::ScopedLogCallback help(qbcmd::HelpLogCallback);
    PrintConverterUsage();
    av_log(nullptr, AV_LOG_INFO, "%s", qbcmd::TranscoderHelpSections(ctx.table).c_str());
    av_log(nullptr, AV_LOG_INFO, "\n");
    return 0;
}

// Extends the plain help with the AVOptions of the codec, format and scaler classes, limited to
// options flagged for encoding or decoding.
int HandleTranscoderHelp(ParseContext& ctx, const char* opt, const char* arg) {
    HandleHelp(ctx, opt, arg);
    qbcmd::ScopedLogCallback help(qbcmd::HelpLogCallback);
    const int flags = AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_DECODING_PARAM;
    qbcmd::PrintClassHelp(avcodec_get_class(), flags);
    qbcmd::PrintClassHelp(avformat_get_class(), flags);
    qbcmd::PrintClassHelp(sws_get_class(), flags);
    return 0;
}

// Opening the input is left to the transcode stage, together with the file options gathered so
// far; without a state, file options or stage, the option is ignored and 0 returned.
int HandleInput(ParseContext& ctx, const char*, const char* arg) {
    ConverterState* c = Conv(ctx);
    if (!c || !ctx.fileOptions || !c->stage) return 0;
    return c->stage->OpenInput(*c, ctx, *ctx.fileOptions, arg);
}

int HandleFileOption(ParseContext& ctx, const char* opt, const char* arg) {
    ConverterState* c = Conv(ctx);
    if (!c || !ctx.fileOptions || !c->stage) return 0;
    return c->stage->HandleFileOption(*c, ctx, *ctx.fileOptions, opt, arg);
}

int HandleTimestamp(ParseContext& ctx, const char* opt, const char* arg) {
    if (!Conv(ctx)) return 0;
    int64_t us = 0;
    // The time is parsed to microseconds, cut to whole seconds and printed as UTC, so 90,500,000
    // µs becomes creation_time at 1970-01-01T00:01:30; the text is then parsed again as a metadata
    // option.
    int ret = ParseTime(&ctx, opt, arg, false, &us);
    if (ret < 0) return ret;
    const time_t secs = static_cast<time_t>(us / 1000000);
    struct tm tm {};
    gmtime_r(&secs, &tm);
    char buf[128];
    std::strftime(buf, sizeof(buf), "creation_time=%FT%T%z", &tm);
    ret = Forward(ctx, "metadata", buf);
    // The deprecation warning is logged even when the forwarded metadata option failed.
    av_log(nullptr, AV_LOG_WARNING,
           "%s is deprecated, set the 'creation_time' metadata tag instead.\n", opt);
    return ret;
}

int HandleFramesAlias(ParseContext& ctx, const char* opt, const char* arg) {
    if (!Conv(ctx)) return 0;
    // The first letter picks the stream type: vframes gives frames:v, aframes gives frames:a, and
    // any other letter, as in dframes, gives frames:d.
    const char* word = opt[0] == 'v' ? "frames:v" : opt[0] == 'a' ? "frames:a" : "frames:d";
    return Forward(ctx, word, arg);
}

int HandleVideoSync(ParseContext& ctx, const char* opt, const char* arg) {
    ConverterState* c = Conv(ctx);
    if (!c) return 0;
    // The three keywords match without regard to case; anything else is read as a number from -1
    // to 2, but only while video_sync still holds -1, otherwise the argument is ignored and 0
    // returned.
    if (!strcasecmp(arg, "cfr")) {
        c->video_sync = 1;
    } else if (!strcasecmp(arg, "vfr")) {
        c->video_sync = 2;
    } else if (!strcasecmp(arg, "passthrough")) {
        c->video_sync = 0;
    } else if (c->video_sync == -1) {
        double d = 0;
        int ret = ParseNumber(&ctx, "vsync", arg, OPT_INT32, -1, 2, &d);
        if (ret < 0) return ret;
        c->video_sync = static_cast<int32_t>(d);
    }
    (void)opt;
    return 0;
}

int HandleAttach(ParseContext& ctx, const char*, const char* arg) {
    if (!Conv(ctx) || !ctx.fileOptions) return 0;
    // Each -attach adds one more name to the current file's list; duplicates are kept.
    ctx.fileOptions->attachments.emplace_back(arg);
    return 0;
}

int HandleCropRemoved(ParseContext& ctx, const char* opt, const char*) {
    if (!Conv(ctx)) return 0;
    // Both removed-option handlers always fail: the message is logged at fatal level and its error
    // code is returned.
    return LogFail(&ctx, AV_LOG_FATAL, AVERROR(EINVAL), opt,
                   "Option '%s' has been removed, use the crop filter instead\n", opt);
}

int HandlePadRemoved(ParseContext& ctx, const char* opt, const char*) {
    if (!Conv(ctx)) return 0;
    return LogFail(&ctx, AV_LOG_FATAL, -1, opt,
                   "Option '%s' has been removed, use the pad filter instead\n", opt);
}

int HandleCodecAlias(ParseContext& ctx, const char* opt, const char* arg) {
    ConverterState* c = Conv(ctx);
    if (!c) return 0;
    // The first letter selects the stream type; video, audio and subtitle names are also
    // remembered in the state, while dcodec falls to the default case and only forwards codec:d.
    switch (opt[0]) {
    case 'v':
        c->video_codec_name = arg;
        return Forward(ctx, "codec:v", arg);
    case 'a':
        c->audio_codec_name = arg;
        return Forward(ctx, "codec:a", arg);
    case 's':
        c->subtitle_codec_name = arg;
        return Forward(ctx, "codec:s", arg);
    default:
        return Forward(ctx, "codec:d", arg);
    }
}

int HandlePass(ParseContext& ctx, const char* opt, const char* arg) {
    ConverterState* c = Conv(ctx);
    if (!c) return 0;
    double d = 0;
    // Accepted pass numbers are 1 through 3; out-of-range or non-numeric text returns
    // ParseNumber's error and leaves pass unchanged.
    int ret = ParseNumber(&ctx, opt, arg, OPT_INT32, 1, 3, &d);
    if (ret < 0) return ret;
    c->pass = static_cast<int32_t>(d);
    return 0;
}

int HandlePassLogFile(ParseContext& ctx, const char* opt, const char* arg) {
    ConverterState* c = Conv(ctx);
    if (!c) return 0;
    // The prefix is remembered and the option also goes on to the generic handler.
    c->pass_log_prefix = arg;
    return qbcmd::HandleGenericOption(ctx, opt, arg);
}

int HandleVstats(ParseContext& ctx, const char*, const char*) {
    ConverterState* c = Conv(ctx);
    if (!c) return 0;
    const time_t now = std::time(nullptr);
    struct tm tm {};
    localtime_r(&now, &tm);
    char name[32];
    // The name comes from the local clock: at 14:05:09 it is vstats_140509.log, so runs started in
    // the same second share a name.
    std::snprintf(name, sizeof(name), "vstats_%02d%02d%02d.log", tm.tm_hour, tm.tm_min, tm.tm_sec);
    c->stats_file_name = name;
    return 0;
}

int HandleVstatsFile(ParseContext& ctx, const char*, const char* arg) {
    ConverterState* c = Conv(ctx);
    if (!c) return 0;
    c->stats_file_name = arg;
    return 0;
}

int HandleVideoFilters(ParseContext& ctx, const char*, const char* arg) {
    if (!Conv(ctx)) return 0;
    return Forward(ctx, "filter:v", arg);
}

int HandleTypedAlias(ParseContext& ctx, const char* opt, const char* arg) {
    if (!Conv(ctx)) return 0;
    char word[128];
    // Moves the first letter behind the rest as a stream specifier: vtag becomes tag:v, stag
    // becomes tag:s, absf becomes bsf:a.
    std::snprintf(word, sizeof(word), "%s:%c", opt + 1, opt[0]);
    return Forward(ctx, word, arg);
}

int HandleStreamId(ParseContext& ctx, const char* opt, const char* arg) {
    if (!Conv(ctx) || !ctx.fileOptions) return 0;
    char idx[16];
    // Index and value are read from a copy of at most 15 characters, split at its first colon.
    std::snprintf(idx, sizeof(idx), "%s", arg);
    char* colon = std::strchr(idx, ':');
    if (!colon)
        return LogFail(&ctx, AV_LOG_FATAL, AVERROR(EINVAL), opt,
                       "Invalid value '%s' for option '%s', required syntax is 'index:value'\n",
                       arg, opt);
    *colon = 0;
    double index = 0, value = 0;
    // The index must lie in 0..1023 and the value in 0..INT32_MAX; with 2:301 the map grows to
    // three entries, entries 0 and 1 stay 0 and entry 2 holds 301.
    int ret = ParseNumber(&ctx, opt, idx, OPT_INT32, 0, 1023, &index);
    if (ret < 0) return ret;
    ret = ParseNumber(&ctx, opt, colon + 1, OPT_INT32, 0, INT32_MAX, &value);
    if (ret < 0) return ret;
    std::vector<int32_t>& map = ctx.fileOptions->streamid_map;
    const size_t i = static_cast<size_t>(index);
    if (map.size() < i + 1) map.resize(i + 1, 0);
    map[i] = static_cast<int32_t>(value);
    return 0;
}

int HandleBitrate(ParseContext& ctx, const char* opt, const char* arg) {
    if (!Conv(ctx)) return 0;
    // Only the bare -b is treated as ambiguous and becomes b:v with a warning; any other option
    // routed here goes unchanged to the generic handler.
    if (std::strcmp(opt, "b") != 0) return qbcmd::HandleGenericOption(ctx, opt, arg);
    av_log(nullptr, AV_LOG_WARNING, "Please use -b:a or -b:v, -b is ambiguous\n");
    return Forward(ctx, "b:v", arg);
}

int HandleAudioQuality(ParseContext& ctx, const char*, const char* arg) {
    if (!Conv(ctx)) return 0;
    return Forward(ctx, "q:a", arg);
}

int HandleDeprecatedGrab(ParseContext& ctx, const char* opt, const char* arg) {
    if (!Conv(ctx)) return 0;
    // vc is renamed to channel, and every other option routed here to standard.
    const bool channel = std::strcmp(opt, "vc") == 0;
    av_log(nullptr, AV_LOG_WARNING,
           channel ? "This option is deprecated, use -channel.\n"
                   : "This option is deprecated, use -standard.\n");
    return qbcmd::HandleGenericOption(ctx, channel ? "channel" : "standard", arg);
}

// Hands any option word to the generic handler once a converter state is present.
int HandleConverterGeneric(ParseContext& ctx, const char* opt, const char* arg) {
    if (!Conv(ctx)) return 0;
    return qbcmd::HandleGenericOption(ctx, opt, arg);
}

}  // namespace qbconv

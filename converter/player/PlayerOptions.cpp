// The simple player's option rows and their handlers.
#include "player/PlayerOptions.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "commandline/HelpText.h"
#include "commandline/LogCallback.h"
#include "commandline/SharedRows.h"
#include "options/NumberParse.h"
#include "options/OptionParser.h"
#include "options/ParseContext.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace qbplay {

using namespace qbopt;

// Builds the player's option table once and parses the command line into a PlayerSettings record.
// AT rows store straight into a settings field by offset, which is why the record must stay
// standard-layout, as checked here. Handler rows reach the settings through ctx.tool instead.
// ParsePlayerOptions sets up the context: the table, the settings as both instance and tool, the
// generic option sets, the input-name callback and the release step. It runs the shared parser,
// then hands the collected format and codec dictionaries to the settings.
static_assert(std::is_standard_layout_v<PlayerSettings>);

namespace {

// HandleHelp prints this last, after the option sections and the decoder-side options of the codec
// and format classes.
constexpr const char* kKeyHelp =
    "\nWhile playing:\n"
    "q, ESC              quit\n"
    "f                   toggle full screen\n"
    "p, SPC              pause\n"
    "a                   cycle audio channel\n"
    "v                   cycle video channel\n"
    "t                   cycle subtitle channel\n"
    "w                   show audio waves\n"
    "s                   activate frame-step mode\n"
    "left/right          seek backward/forward 10 seconds\n"
    "down/up             seek backward/forward 1 minute\n"
    "page down/page up   seek backward/forward 10 minutes\n"
    "mouse click         seek to percentage in file corresponding to fraction of width\n";

// Valid only while ctx.tool points at a PlayerSettings, as ParsePlayerOptions arranges; any other
// tool pointer gives undefined behaviour.
PlayerSettings& Settings(ParseContext& ctx) { return *static_cast<PlayerSettings*>(ctx.tool); }

// Log output goes through the help callback until `help` leaves scope at the return. The usage
// comes first, then the rows selected with mask OPT_ADVANCED and value 0, then those with value
// OPT_ADVANCED. Last come the class options and the key list; the handler always returns 0.
int HandleHelp(ParseContext& ctx, const char*, const char*) {
    qbcmd::ScopedLogCallback help(qbcmd::HelpLogCallback);
    ShowPlayerUsage();
    av_log(nullptr, AV_LOG_INFO, "%s",
           qbcmd::HelpSection(ctx.table, "Main options:\n", OPT_ADVANCED, 0).c_str());
    av_log(
        nullptr, AV_LOG_INFO, "%s",
        qbcmd::HelpSection(ctx.table, "\nAdvanced options:\n", OPT_ADVANCED, OPT_ADVANCED).c_str());
    av_log(nullptr, AV_LOG_INFO, "\n");
    qbcmd::PrintClassHelp(avcodec_get_class(), AV_OPT_FLAG_DECODING_PARAM);
    qbcmd::PrintClassHelp(avformat_get_class(), AV_OPT_FLAG_DECODING_PARAM);
    av_log(nullptr, AV_LOG_INFO, "%s", kKeyHelp);
    return 0;
}

// Accepts an integer from 1 to INT32_MAX. On refusal it returns the parser's negative code and
// leaves the field as it was, so "-x 640" stores 640 while "-x 0" fails.
int WindowSize(ParseContext& ctx, const char* opt, const char* arg, int32_t& out) {
    double d = 0;
    const int ret = ParseNumber(&ctx, opt, arg, OPT_INT64, 1, INT32_MAX, &d);
    if (ret < 0) return ret;
    out = static_cast<int32_t>(d);
    return 0;
}
int HandleWidth(ParseContext& ctx, const char* opt, const char* arg) {
    return WindowSize(ctx, opt, arg, Settings(ctx).screenWidth);
}
int HandleHeight(ParseContext& ctx, const char* opt, const char* arg) {
    return WindowSize(ctx, opt, arg, Settings(ctx).screenHeight);
}

// Warns, then hands the argument on under the new name, so "-s 640x480" is handled exactly like
// "-video_size 640x480".
int Deprecated(ParseContext& ctx, const char* opt, const char* arg, const char* name) {
    av_log(nullptr, AV_LOG_WARNING, "Option -%s is deprecated, use -%s.\n", opt, name);
    return qbcmd::HandleGenericOption(ctx, name, arg);
}
int HandleFrameSize(ParseContext& ctx, const char* opt, const char* arg) {
    return Deprecated(ctx, opt, arg, "video_size");
}
int HandlePixelFormat(ParseContext& ctx, const char* opt, const char* arg) {
    return Deprecated(ctx, opt, arg, "pixel_format");
}

// The field is written only on success; on failure it keeps its previous value, which is
// AV_NOPTS_VALUE by default.
int Time(ParseContext& ctx, const char* opt, const char* arg, int64_t& out) {
    int64_t us = 0;
    const int ret = ParseTime(&ctx, opt, arg, true, &us);
    if (ret < 0) return ret;
    out = us;
    return 0;
}
int HandleStart(ParseContext& ctx, const char* opt, const char* arg) {
    return Time(ctx, opt, arg, Settings(ctx).startTime);
}
int HandleDuration(ParseContext& ctx, const char* opt, const char* arg) {
    return Time(ctx, opt, arg, Settings(ctx).duration);
}

// An unknown name prints a line and fails with EINVAL through ctx.Fail; a known one is kept as the
// pointer libavformat returned.
int HandleFormat(ParseContext& ctx, const char* opt, const char* arg) {
    const AVInputFormat* f = av_find_input_format(arg);
    if (!f) {
        fprintf(stderr, "Unknown input format: %s\n", arg);
        return ctx.Fail(AVERROR(EINVAL), opt, "Unknown input format");
    }
    Settings(ctx).inputFormat = f;
    return 0;
}

// Only the exact words audio, video and ext are taken. Anything else, including other letter
// cases, fails with EINVAL and leaves syncType unchanged.
int HandleSync(ParseContext& ctx, const char* opt, const char* arg) {
    PlayerSettings& s = Settings(ctx);
    if (!strcmp(arg, "audio"))
        s.syncType = kSyncAudio;
    else if (!strcmp(arg, "video"))
        s.syncType = kSyncVideo;
    else if (!strcmp(arg, "ext"))
        s.syncType = kSyncExternal;
    else {
        fprintf(stderr, "Unknown value for %s: %s\n", opt, arg);
        return ctx.Fail(AVERROR(EINVAL), opt, "Unknown sync type");
    }
    return 0;
}

int HandleShowMode(ParseContext& ctx, const char* opt, const char* arg) {
    PlayerSettings& s = Settings(ctx);
    if (!strcmp(arg, "video"))
        s.showMode = kShowVideo;
    else if (!strcmp(arg, "waves"))
        s.showMode = kShowWaves;
    else if (!strcmp(arg, "rdft"))
        s.showMode = kShowRdft;
    else {
        // A refused number is logged and leaves the video mode.
        double d = 0;
        // Numbers from 0 to kShowModeCount-1 are taken, so "1" means the same as "waves". Because
        // no context is passed, a refused number does not fail the option, which still returns 0.
        s.showMode = ParseNumber(nullptr, opt, arg, OPT_INT64, 0, kShowModeCount - 1, &d) < 0
                         ? kShowVideo
                         : static_cast<int32_t>(d);
    }
    return 0;
}

// The last character of the name as passed picks the field. A name ending in a, s or v stores the
// decoder name. Any other ending, including plain "codec", is accepted and stores nothing.
int HandleCodec(ParseContext& ctx, const char* opt, const char* arg) {
    PlayerSettings& s = Settings(ctx);
    const size_t n = strlen(opt);
    // An empty name switches on 0 and falls to the default branch.
    switch (n ? opt[n - 1] : 0) {
    case 'a':
        s.audioCodecName = arg;
        break;
    case 's':
        s.subtitleCodecName = arg;
        break;
    case 'v':
        s.videoCodecName = arg;
        break;
    default:
        break;
    }
    return 0;
}

// Only one input is accepted. A second plain argument fails with EINVAL and keeps the first. "-"
// is stored as "pipe:", so libavformat's pipe protocol reads the standard input.
int OnInputName(ParseContext& ctx, const char* name) {
    PlayerSettings& s = Settings(ctx);
    if (!s.inputName.empty()) {
        fprintf(stderr,
                "Argument '%s' provided as input filename, but '%s' was already specified.\n", name,
                s.inputName.c_str());
        return AVERROR(EINVAL);
    }
    s.inputName = strcmp(name, "-") == 0 ? "pipe:" : name;
    return 0;
}

// Installed as the context's onThenExit step; it releases the generic option sets when a pointer
// to them was given.
void ReleaseGenericOptions(ParseContext& ctx) {
    if (ctx.optionSets) ctx.optionSets->Release();
}

// A row storing into a field of the player's settings.
#define AT(name, flags, field, ...) QBOPT_FIELD_ROW(name, flags, PlayerSettings, field, __VA_ARGS__)

// The shared rows come first, then the player's own. Rows carrying I (OPT_INSTANCE_OFFSET) are AT
// rows that write a settings field directly, while Handler rows run code. ADV_INT rows take a
// 32-bit integer and appear under the advanced help section.
std::vector<OptionRow> BuildTable() {
    constexpr uint32_t I = OPT_INSTANCE_OFFSET;
    constexpr uint32_t ADV_INT = OPT_TAKES_ARG | OPT_ADVANCED | OPT_INT32 | I;
    constexpr uint32_t ADV_SWITCH = OPT_SWITCH | OPT_ADVANCED | I;
    std::vector<OptionRow> rows;
    qbcmd::AppendSharedRows(rows, HandleHelp);
    rows.push_back(
        OptionRow::Handler("x", OPT_TAKES_ARG, HandleWidth, "force displayed width", "width"));
    rows.push_back(
        OptionRow::Handler("y", OPT_TAKES_ARG, HandleHeight, "force displayed height", "height"));
    rows.push_back(OptionRow::Handler("s", OPT_TAKES_ARG | OPT_VIDEO, HandleFrameSize,
                                      "set frame size (WxH or abbreviation)", "size"));
    rows.push_back(AT("fs", OPT_SWITCH | I, fullScreen, "force full screen"));
    rows.push_back(AT("an", OPT_SWITCH | I, audioDisable, "disable audio"));
    rows.push_back(AT("vn", OPT_SWITCH | I, videoDisable, "disable video"));
    rows.push_back(
        AT("ast", ADV_INT, wantedAudioStream, "select desired audio stream", "stream_number"));
    rows.push_back(
        AT("vst", ADV_INT, wantedVideoStream, "select desired video stream", "stream_number"));
    rows.push_back(AT("sst", ADV_INT, wantedSubtitleStream, "select desired subtitle stream",
                      "stream_number"));
    rows.push_back(OptionRow::Handler("ss", OPT_TAKES_ARG, HandleStart,
                                      "seek to a given position in seconds", "pos"));
    rows.push_back(OptionRow::Handler("t", OPT_TAKES_ARG, HandleDuration,
                                      "play  \"duration\" seconds of audio/video", "duration"));
    rows.push_back(AT("bytes", OPT_TAKES_ARG | OPT_INT32 | I, seekByBytes,
                      "seek by bytes 0=off 1=on -1=auto", "val"));
    rows.push_back(AT("nodisp", OPT_SWITCH | I, displayDisable, "disable graphical display"));
    rows.push_back(OptionRow::Handler("f", OPT_TAKES_ARG, HandleFormat, "force format", "fmt"));
    rows.push_back(OptionRow::Handler("pix_fmt", OPT_TAKES_ARG | OPT_ADVANCED | OPT_VIDEO,
                                      HandlePixelFormat, "set pixel format", "format"));
    rows.push_back(AT("stats", ADV_SWITCH, showStatus, "show status", ""));
    rows.push_back(AT("bug", ADV_INT, workaroundBugs, "workaround bugs", ""));
    rows.push_back(AT("fast", ADV_SWITCH, fast, "non spec compliant optimizations", ""));
    rows.push_back(AT("genpts", ADV_SWITCH, genpts, "generate pts", ""));
    rows.push_back(
        AT("drp", ADV_INT, decoderReorderPts, "let decoder reorder pts 0=off 1=on -1=auto", ""));
    rows.push_back(AT("lowres", ADV_INT, lowres, nullptr, ""));
    rows.push_back(AT("skiploop", ADV_INT, skipLoopFilter, nullptr, ""));
    rows.push_back(AT("skipframe", ADV_INT, skipFrame, nullptr, ""));
    rows.push_back(AT("skipidct", ADV_INT, skipIdct, nullptr, ""));
    rows.push_back(AT("idct", ADV_INT, idctAlgo, "set idct algo", "algo"));
    rows.push_back(
        AT("er", ADV_INT, errorDetection, "set error detection threshold (0-4)", "threshold"));
    rows.push_back(
        AT("ec", ADV_INT, errorConcealment, "set error concealment options", "bit_mask"));
    rows.push_back(OptionRow::Handler("sync", OPT_TAKES_ARG | OPT_ADVANCED, HandleSync,
                                      "set audio-video sync. type (type=audio/video/ext)", "type"));
    rows.push_back(AT("autoexit", ADV_SWITCH, autoexit, "exit at the end", ""));
    rows.push_back(AT("exitonkeydown", ADV_SWITCH, exitOnKeyDown, "exit on key down", ""));
    rows.push_back(AT("exitonmousedown", ADV_SWITCH, exitOnMouseDown, "exit on mouse down", ""));
    rows.push_back(AT("loop", ADV_INT, loop, "set number of times the playback shall be looped",
                      "loop count"));
    rows.push_back(AT("framedrop", ADV_SWITCH, framedrop, "drop frames when cpu is too slow", ""));
    rows.push_back(AT("window_title", OPT_TAKES_ARG | OPT_TEXT | I, windowTitle, "set window title",
                      "window title"));
    rows.push_back(
        AT("vf", OPT_TAKES_ARG | OPT_TEXT | I, videoFilters, "video filters", "filter list"));
    rows.push_back(AT("rdftspeed", ADV_INT | OPT_AUDIO, rdftSpeed, "rdft speed", "msecs"));
    rows.push_back(OptionRow::Handler("showmode", OPT_TAKES_ARG, HandleShowMode,
                                      "select show mode (0 = video, 1 = waves, 2 = RDFT)", "mode"));
    // Passes its argument to the generic handler, so any library option can be set through it.
    rows.push_back(OptionRow::Handler("default",
                                      OPT_TAKES_ARG | OPT_ADVANCED | OPT_VIDEO | OPT_AUDIO,
                                      qbcmd::HandleGenericOption, "generic catch all option", ""));
    // A switch without OPT_TAKES_ARG, so in "-i name" the name is left for OnInputName as a plain
    // argument, and the switch only sets ignoredSwitch.
    rows.push_back(AT("i", OPT_SWITCH | I, ignoredSwitch, "read specified file", "input_file"));
    rows.push_back(OptionRow::Handler("codec", OPT_TAKES_ARG | OPT_CONTEXT_HANDLER, HandleCodec,
                                      "force decoder", "decoder"));
    return rows;
}

#undef AT

// Identifies the tool to the shared parser, together with its usage printer.
const qbopt::ToolInfo kToolInfo{"qbplay", false, &ShowPlayerUsage};

}  // namespace

// The rows are built on the first call and kept for the program's life, so later calls never
// rebuild them.
OptionTable PlayerOptionTable() {
    static const std::vector<OptionRow> rows = BuildTable();
    return OptionTable(rows);
}

void ShowPlayerUsage() {
    av_log(nullptr, AV_LOG_INFO, "Simple media player\n");
    av_log(nullptr, AV_LOG_INFO, "usage: %s [options] input_file\n", "qbplay");
    av_log(nullptr, AV_LOG_INFO, "\n");
}

// Returns 1 when ParseArguments fails and -1 to go on. The dictionaries handed to the settings
// stay owned by sets, so sets must outlive every use of them.
int ParsePlayerOptions(int argc, char** argv, PlayerSettings& settings, OptionSets& sets) {
    ParseContext ctx;
    ctx.table = PlayerOptionTable();
    ctx.instance = &settings;
    ctx.tool = &settings;
    ctx.optionSets = &sets;
    ctx.toolInfo = &kToolInfo;
    ctx.onFileName = &OnInputName;
    ctx.onThenExit = &ReleaseGenericOptions;
    if (ParseArguments(ctx, argc, argv) < 0) return 1;
    // The dictionaries are copied into the settings only after a successful parse; on failure the
    // settings' dictionary pointers stay null.
    settings.formatOptions = sets.Format();
    settings.codecOptions = sets.Codec();
    return -1;
}

}  // namespace qbplay

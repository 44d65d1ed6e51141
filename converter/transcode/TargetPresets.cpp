// The -target expansions for VCD, SVCD, DVD and DV by norm.
#include "transcode/TargetPresets.h"

#include <cstring>
#include <string>

#include "commandline/SharedRows.h"
#include "options/FileOptions.h"
#include "options/OptionParser.h"
#include "options/ParseContext.h"
#include "records/ConverterState.h"

namespace qbconv {

namespace {

// Stores one option through the table, as if written on the command line.
class TargetWriter {
public:
    // Once a call has failed, later calls are skipped, so Result reports the first negative code.
    // std::min folds any positive return of the parser into 0.
    TargetWriter(qbopt::ParseContext& ctx) : m_ctx(ctx) {}
    TargetWriter& Store(const char* opt, const char* arg) {
        if (m_err >= 0) m_err = std::min(0, qbopt::ParseOption(m_ctx, opt, arg));
        return *this;
    }
    // Follows the same chaining rule, but goes through the generic-option routine. The
    // rate-control and muxer names below (g, b:v, bufsize, packetsize, muxrate) are set this way.
    TargetWriter& Generic(const char* opt, const char* arg) {
        if (m_err >= 0) m_err = std::min(0, qbcmd::HandleGenericOption(m_ctx, opt, arg));
        return *this;
    }
    int Result() const { return m_err; }

private:
    qbopt::ParseContext& m_ctx;
    // Starts at 0 and turns into the first negative code; after that it is kept for the rest of
    // the chain.
    int m_err = 0;
};

// Used only for the "Assuming" log line. Film would print as NTSC, but GuessTargetNorm never
// returns Film.
const char* NormName(TargetNorm n) { return n == TargetNorm::Pal ? "PAL" : "NTSC"; }

}  // namespace

// Uses the first video input stream whose rate matches a norm. A video stream with an unmatched
// rate is skipped rather than ending the search. Only inputs opened before -target are in the
// lists.
TargetNorm GuessTargetNorm(const TranscodeLists& lists) {
    for (const auto& ist : lists.input_streams) {
        const AVStream* st = ist->stream;
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        // 5.1 keeps no codec time base on the stream: its frame rate stands in.
        AVRational rate = st->r_frame_rate.num ? st->r_frame_rate : st->avg_frame_rate;
        // A zero or negative numerator or denominator is skipped, so the division below never
        // divides by zero.
        if (rate.num <= 0 || rate.den <= 0) continue;
        // Gives the rate in thousandths of a frame per second, truncated. For example, 30000/1001
        // gives 29970, 24000/1001 gives 23976 and 25/1 gives 25000. A rate such as 30/1 gives
        // 30000, which matches no norm.
        const int64_t fr = static_cast<int64_t>(rate.num) * 1000 / rate.den;
        if (fr == 25000) return TargetNorm::Pal;
        if (fr == 29970 || fr == 23976) return TargetNorm::Ntsc;
    }
    return TargetNorm::Unknown;
}

int ApplyTarget(ConverterState& conv, qbopt::ParseContext& ctx, qbopt::FileOptions& o,
                const TranscodeLists& lists, const char* arg) {
    TargetNorm norm = TargetNorm::Unknown;
    const char* word = arg;
    // A prefix sets the norm and moves word past it, so "pal-dvd" leaves "dvd" in word while arg
    // keeps the whole text.
    if (std::strncmp(word, "pal-", 4) == 0) {
        norm = TargetNorm::Pal;
        word += 4;
    } else if (std::strncmp(word, "ntsc-", 5) == 0) {
        norm = TargetNorm::Ntsc;
        word += 5;
    } else if (std::strncmp(word, "film-", 5) == 0) {
        norm = TargetNorm::Film;
        word += 5;
    } else {
        // With no prefix, the whole argument is the format word and the norm is guessed from the
        // inputs.
        norm = GuessTargetNorm(lists);
        if (norm != TargetNorm::Unknown)
            av_log(nullptr, AV_LOG_INFO, "Assuming %s for target.\n", NormName(norm));
    }
    if (norm == TargetNorm::Unknown) {
        av_log(nullptr, AV_LOG_FATAL,
               "Could not determine norm (PAL/NTSC/NTSC-Film) for target.\n");
        av_log(nullptr, AV_LOG_FATAL,
               "Please prefix target with \"pal-\", \"ntsc-\" or \"film-\",\n");
        av_log(nullptr, AV_LOG_FATAL, "or set a framerate with \"-r xxx\".\n");
        return conv.Fail(kStepOptions, AVERROR(EINVAL), "target",
                         "Could not determine norm (PAL/NTSC/NTSC-Film) for target");
    }
    const bool pal = norm == TargetNorm::Pal;
    // Film gets 24000/1001 but shares NTSC's group size of 18. Only PAL uses 25 fps and 15-frame
    // groups.
    const char* rate = pal ? "25" : norm == TargetNorm::Ntsc ? "30000/1001" : "24000/1001";
    const char* gop = pal ? "15" : "18";
    TargetWriter w(ctx);

    // Each branch issues its options in order. Options stored before a failing one stay set,
    // because the writer only skips the ones after it.
    if (std::strcmp(word, "vcd") == 0) {
        w.Store("vcodec", "mpeg1video").Store("acodec", "mp2").Store("f", "vcd");
        w.Store("s", pal ? "352x288" : "352x240").Store("r", rate);
        w.Generic("g", gop)
            .Generic("b:v", "1150000")
            .Generic("maxrate", "1150000")
            .Generic("minrate", "1150000");
        w.Generic("bufsize", "327680").Generic("b:a", "224000");
        w.Store("ar", "44100").Store("ac", "2");
        w.Generic("packetsize", "2324").Generic("muxrate", "1411200");
        // The mux preload goes straight into the file options, and only when every earlier call in
        // the chain succeeded.
        if (w.Result() >= 0) o.mux_preload = 0.44f;
    } else if (std::strcmp(word, "svcd") == 0) {
        w.Store("vcodec", "mpeg2video").Store("acodec", "mp2").Store("f", "svcd");
        w.Store("s", pal ? "480x576" : "480x480").Store("r", rate).Store("pix_fmt", "yuv420p");
        w.Generic("g", gop)
            .Generic("b:v", "2040000")
            .Generic("maxrate", "2516000")
            .Generic("minrate", "0");
        // 5.1: scan_offset is a private option of the MPEG-2 encoder, no longer a codec flag.
        w.Generic("bufsize", "1835008").Generic("scan_offset", "1").Generic("b:a", "224000");
        w.Store("ar", "44100");
        w.Generic("packetsize", "2324");
    } else if (std::strcmp(word, "dvd") == 0) {
        w.Store("vcodec", "mpeg2video").Store("acodec", "ac3").Store("f", "dvd");
        w.Store("s", pal ? "720x576" : "720x480").Store("r", rate).Store("pix_fmt", "yuv420p");
        w.Generic("g", gop)
            .Generic("b:v", "6000000")
            .Generic("maxrate", "9000000")
            .Generic("minrate", "0");
        w.Generic("bufsize", "1835008")
            .Generic("packetsize", "2048")
            .Generic("muxrate", "10080000");
        w.Generic("b:a", "448000");
        w.Store("ar", "48000");
    } else if (std::strncmp(word, "dv", 2) == 0) {
        w.Store("f", "dv").Store("s", pal ? "720x576" : "720x480");
        w.Store("pix_fmt", std::strncmp(word, "dv50", 4) == 0 ? "yuv422p"
                           : pal                              ? "yuv420p"
                                                              : "yuv411p");
        w.Store("r", rate);
        w.Store("ar", "48000").Store("ac", "2");
    } else {
        av_log(nullptr, AV_LOG_ERROR, "Unknown target: %s\n", word);
        return conv.Fail(kStepOptions, AVERROR(EINVAL), "target",
                         std::string("Unknown target: ") + word);
    }
    // Unlike the unknown-target message, this one names the whole argument, prefix included.
    if (w.Result() < 0)
        return conv.Fail(kStepOptions, w.Result(), "target",
                         std::string("Could not set the options of target ") + arg);
    return 0;
}

}  // namespace qbconv

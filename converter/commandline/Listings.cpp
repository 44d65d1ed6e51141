// Listings of the linked libraries' components, built with the iterators.
#include "commandline/Listings.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

namespace qbcmd {

namespace {

// The format attribute lets the compiler check the arguments of each Append against its format
// string.
void Append(std::string& s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// A single formatted piece longer than 1023 characters is truncated.
void Append(std::string& s, const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    s += buf;
}

struct FormatMarks {
    bool decode = false;
    bool encode = false;
    std::string longName;
};

// `first` marks the first codec seen under a name; only that codec's type and long name are kept.
// Capabilities of every codec sharing the name are ORed together.
struct CodecMarks {
    bool decode = false;
    bool encode = false;
    int capabilities = 0;
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    std::string longName;
    bool first = true;
};

char TypeLetter(AVMediaType t) {
    switch (t) {
    case AVMEDIA_TYPE_VIDEO:
        return 'V';
    case AVMEDIA_TYPE_AUDIO:
        return 'A';
    case AVMEDIA_TYPE_SUBTITLE:
        return 'S';
    default:
        return '?';
    }
}

}  // namespace

std::string FormatsListing() {
    // Names in byte order; a name with both a demuxer and a muxer is listed once.
    std::map<std::string, FormatMarks> names;
    void* it = nullptr;
    // Muxers are walked first, so among same-named muxers the first one's long name is kept.
    while (const AVOutputFormat* f = av_muxer_iterate(&it)) {
        FormatMarks& m = names[f->name];
        if (!m.encode && !m.decode) m.longName = f->long_name ? f->long_name : "";
        m.encode = true;
    }
    it = nullptr;
    while (const AVInputFormat* f = av_demuxer_iterate(&it)) {
        FormatMarks& m = names[f->name];
        // A name with a muxer keeps the muxer's long name.
        if (!m.encode && !m.decode) m.longName = f->long_name ? f->long_name : "";
        m.decode = true;
    }
    std::string s = "File formats:\n D. = Demuxing supported\n .E = Muxing supported\n --\n";
    // An empty long name prints as a single space.
    for (const auto& [name, m] : names)
        Append(s, " %s%s %-15s %s\n", m.decode ? "D" : " ", m.encode ? "E" : " ", name.c_str(),
               m.longName.empty() ? " " : m.longName.c_str());
    return s;
}

std::string CodecsListing() {
    std::map<std::string, CodecMarks> names;
    void* it = nullptr;
    // A decoder and an encoder registered under one name merge into a single row with both D and
    // E.
    while (const AVCodec* c = av_codec_iterate(&it)) {
        CodecMarks& m = names[c->name];
        if (m.first) {
            m.first = false;
            m.type = c->type;
            m.longName = c->long_name ? c->long_name : "";
        }
        if (av_codec_is_decoder(c)) m.decode = true;
        if (av_codec_is_encoder(c)) m.encode = true;
        m.capabilities |= c->capabilities;
    }
    std::string s =
        "Codecs:\n D..... = Decoding supported\n .E.... = Encoding supported\n ..V... = Video "
        "codec\n"
        " ..A... = Audio codec\n ..S... = Subtitle codec\n ...S.. = Supports draw_horiz_band\n"
        " ....D. = Supports direct rendering method 1\n .....T = Supports weird frame truncation\n "
        "------\n";
    for (const auto& [name, m] : names) {
        const char type[2] = {TypeLetter(m.type), 0};
        Append(s, " %s%s%s%s%s%s %-15s %s\n", m.decode ? "D" : " ", m.encode ? "E" : " ", type,
               (m.capabilities & AV_CODEC_CAP_DRAW_HORIZ_BAND) ? "S" : " ",
               (m.capabilities & AV_CODEC_CAP_DR1) ? "D" : " ", (m.capabilities & 8) ? "T" : " ",
               name.c_str(), m.longName.c_str());
    }
    s += "\nNote, the names of encoders and decoders do not always match, so there are\n"
         "several cases where the above table shows encoder only or decoder only entries\n"
         "even though both encoding and decoding are supported. For example, the h263\n"
         "decoder corresponds to the h263 and h263p encoders, for file formats it is even\n"
         "worse.\n";
    return s;
}

std::string BitstreamFiltersListing() {
    std::string s = "Bitstream filters:\n";
    void* it = nullptr;
    while (const AVBitStreamFilter* b = av_bsf_iterate(&it)) Append(s, "%s\n", b->name);
    return s + "\n";
}

// `order` keeps first-seen order: input names, then output-only names. This differs from the
// sorted formats and codecs listings. The seek column is always '.'.
std::string ProtocolsListing() {
    // Input and output names come as two lists; seekability is not public.
    std::map<std::string, std::pair<bool, bool>> names;
    std::vector<std::string> order;
    void* it = nullptr;
    // avio_enum_protocols yields input protocols with 0 and output protocols with 1.
    while (const char* n = avio_enum_protocols(&it, 0)) {
        if (!names.count(n)) order.push_back(n);
        names[n].first = true;
    }
    it = nullptr;
    while (const char* n = avio_enum_protocols(&it, 1)) {
        if (!names.count(n)) order.push_back(n);
        names[n].second = true;
    }
    std::string s =
        "Supported file protocols:\nI.. = Input  supported\n.O. = Output supported\n..S = Seek   "
        "supported\n"
        "FLAGS NAME\n----- \n";
    // names[n] already exists for every entry of `order`, so indexing adds nothing.
    for (const std::string& n : order)
        Append(s, "%c%c%c   %s\n", names[n].first ? 'I' : '.', names[n].second ? 'O' : '.', '.',
               n.c_str());
    return s;
}

std::string FiltersListing() {
    std::string s = "Filters:\n";
    void* it = nullptr;
    // A null description prints as empty.
    while (const AVFilter* f = av_filter_iterate(&it))
        Append(s, "%-16s %s\n", f->name, f->description ? f->description : "");
    return s;
}

std::string PixelFormatsListing() {
    std::string s =
        "Pixel formats:\nI.... = Supported Input  format for conversion\n.O... = Supported Output "
        "format for "
        "conversion\n..H.. = Hardware accelerated format\n...P. = Paletted format\n....B = "
        "Bitstream format\n"
        "FLAGS NAME            NB_COMPONENTS BITS_PER_PIXEL\n-----\n";
    for (const AVPixFmtDescriptor* d = av_pix_fmt_desc_next(nullptr); d;
         d = av_pix_fmt_desc_next(d)) {
        if (!d->name) continue;
        const AVPixelFormat f = av_pix_fmt_desc_get_id(d);
        Append(s, "%c%c%c%c%c %-16s       %d            %2d\n", sws_isSupportedInput(f) ? 'I' : '.',
               sws_isSupportedOutput(f) ? 'O' : '.',
               (d->flags & AV_PIX_FMT_FLAG_HWACCEL) ? 'H' : '.',
               (d->flags & AV_PIX_FMT_FLAG_PAL) ? 'P' : '.',
               (d->flags & AV_PIX_FMT_FLAG_BITSTREAM) ? 'B' : '.', d->name, d->nb_components,
               av_get_bits_per_pixel(d));
    }
    return s;
}

std::string SampleFormatsListing() {
    std::string s;
    char line[128];
    // Starting at -1 makes av_get_sample_fmt_string write its table header line before the
    // formats.
    for (int i = -1; i < AV_SAMPLE_FMT_NB; i++) {
        av_get_sample_fmt_string(line, sizeof(line), static_cast<AVSampleFormat>(i));
        s += line;
        s += "\n";
    }
    return s;
}

}  // namespace qbcmd

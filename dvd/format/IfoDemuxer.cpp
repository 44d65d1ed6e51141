// The "ifo" input format's entries: probe, header read, packet read, seek, close.
#include "format/IfoDemuxer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/mathematics.h>
}

#include "IFOOptions.h"
#include "engine/FrameRateConversion.h"
#include "format/IfoTitleState.h"
#include "nav/VobFiles.h"

using dvdformat::IfoTitleState;

namespace {

// Returns the format's private data. State below reads the title state stored in it, which is null
// before ifo_read_header allocates it and after ifo_read_close; ifo_read_packet and ifo_read_seek
// check for that null.
IFOFormatParams* Params(AVFormatContext* s) { return static_cast<IFOFormatParams*>(s->priv_data); }
IfoTitleState* State(AVFormatContext* s) {
    return static_cast<IfoTitleState*>(Params(s)->pTitleState);
}

// Copies the user options field by field into the engine's options. ifo_read_header clears
// audioOutputPath afterwards.
dvdengine::EngineOptions OptionsFrom(const IFOFormatParams& p) {
    dvdengine::EngineOptions o;
    o.readMode = p.iReadMode;
    o.audioTrack = p.iAudioTrack;
    o.audioCoding = p.iAudioCoding;
    o.subpictureTrack = p.iSubpictureTrack;
    o.ac3Gain = p.dbAC3Gain;
    o.subpictureShift = p.iSubpictureShift;
    o.titlePalette = p.bTitlePalette;
    o.reserve = p.iReserved1;
    o.audioMode = p.iAudioMode;
    o.frameRateCode = p.iFrameRateCode;
    o.detectPulldown = p.bDetectPulldown;
    o.forceFilm = p.bForceFilm;
    o.title = p.iTitle;
    o.angle = p.iAngle;
    o.lumaAdjust = p.bLumaAdjust;
    o.lumaGain = p.iLumaGain;
    o.lumaOffset = p.iLumaOffset;
    o.avDelayFix = p.bAVDelayFix;
    o.fieldMode = p.iFieldMode;
    o.reserved = p.iReserved3;
    o.surroundFilter = p.bSurroundFilter;
    o.bufferMB = p.iBufferMB;
    o.bufferOnDisk = p.bBufferOnDisk;
    return o;
}

// Scores 100 when the name's extension is "ifo" in any letter case, and 0 otherwise.
int ifo_read_probe(const AVProbeData* p) {
    return p && ifo_match_ext(p->filename, "ifo") ? 100 : 0;
}

// Deleting the state also destroys the engine and title list it holds. The pointer is nulled, so a
// second close deletes nothing. Every failing path of ifo_read_header after the allocation calls
// this.
int ifo_read_close(AVFormatContext* s) {
    IFOFormatParams* params = Params(s);
    if (params) {
        delete static_cast<IfoTitleState*>(params->pTitleState);
        params->pTitleState = nullptr;
    }
    return 0;
}

// Finds the VOB files beside the IFO and parses it. It then opens the engine on params->iTitle and
// creates the video stream (id 0) and the PCM stream (id 1). Both streams use a microsecond time
// base.
int ifo_read_header(AVFormatContext* s) {
    IFOFormatParams* params = Params(s);
    if (!params || !s->url) return AVERROR(EINVAL);
    auto* state = new (std::nothrow) IfoTitleState;
    if (!state) return AVERROR(ENOMEM);
    params->pTitleState = state;
    state->vobs = dvd::FindVobFiles(s->url);
    if (state->vobs.empty() || !state->titles.VTSParseIFO(s->url)) {
        ifo_read_close(s);
        return AVERROR_INVALIDDATA;
    }
    state->title = params->iTitle;
    const dvd::DVDTitleInfo* title = state->titles.Title(params->iTitle);
    if (!title) {
        ifo_read_close(s);
        return AVERROR(EINVAL);
    }
    const double seconds = dvd::TitleCellDuration(*title);

    state->engine.MPEG2DecSetMode(1);
    dvdengine::EngineOptions options = OptionsFrom(*params);
    // Save mode writes the AC-3 track beside nothing: no file of a fixed name.
    options.audioOutputPath.clear();
    double rate = 0;
    int chroma = 0, width = 0, height = 0;
    // A zero or negative size also counts as a failed open, because EmitVideo sizes every packet
    // from width and height.
    if (state->engine.MPEG2DecOpen(state->vobs, &state->titles, options, &rate, &chroma, &width,
                                   &height) != 0 ||
        width <= 0 || height <= 0) {
        ifo_read_close(s);
        return AVERROR_INVALIDDATA;
    }
    // Microseconds, to match the 1/1000000 time base: 5400.5 s gives 5,400,500,000.
    const int64_t duration = int64_t(seconds * 1000000.0);

    AVStream* video = avformat_new_stream(s, nullptr);
    if (!video) {
        ifo_read_close(s);
        return AVERROR(ENOMEM);
    }
    video->id = 0;
    video->time_base = AVRational{1, 1000000};
    video->pts_wrap_bits = 33;
    AVCodecParameters* vp = video->codecpar;
    vp->codec_type = AVMEDIA_TYPE_VIDEO;
    vp->codec_id = AV_CODEC_ID_RAWVIDEO;
    vp->codec_tag = 0;
    vp->format = AV_PIX_FMT_YUV420P;
    vp->width = width;
    vp->height = height;
    // Aspect index 1, 2 and 3 give 4:3, 16:9 and 2.21:1. Any other index leaves dar at 0.
    double dar = 0;
    switch (state->engine.MPEG2DecAspectIndex()) {
    case 1:
        dar = 4.0 / 3.0;
        break;
    case 2:
        dar = 16.0 / 9.0;
        break;
    case 3:
        dar = 2.21;
        break;
    default:
        break;
    }
    // An aspect index naming no display aspect gives 0/1 (unknown), never NaN.
    AVRational sar = dar > 0 ? av_d2q(dar * height / width, 255) : AVRational{0, 1};
    // With index 2 at 720x576, dar*height/width is 1.7778*0.8 = 1.4222. av_d2q with a limit of 255
    // turns that into 64/45.
    vp->sample_aspect_ratio = sar;
    video->sample_aspect_ratio = sar;
    const int code = params->iFrameRateCode;
    AVRational fr;
    // Codes 0 to 4 pick an exact rational from the table. Any other code takes the rate the engine
    // reported, truncated to thousandths: 29.97 gives 29970/1000, and av_reduce turns that into
    // 2997/100.
    if (code >= 0 && code <= 4) {
        static const AVRational kRates[5] = {
            {24000, 1001}, {24000, 1000}, {25000, 1000}, {30000, 1001}, {30000, 1000}};
        fr = kRates[code];
        state->frameRate = dvdengine::FrameRateOfCode(code);
    } else {
        fr = AVRational{int(rate * 1000), 1000};
        state->frameRate = rate;
    }
    av_reduce(&fr.num, &fr.den, fr.num, fr.den, INT32_MAX);
    video->r_frame_rate = fr;
    video->avg_frame_rate = fr;
    video->duration = duration;

    AVStream* audio = avformat_new_stream(s, nullptr);
    if (!audio) {
        ifo_read_close(s);
        return AVERROR(ENOMEM);
    }
    audio->id = 1;
    audio->time_base = AVRational{1, 1000000};
    audio->pts_wrap_bits = 33;
    // The engine's output PCM rate. It sets the stream's sample rate, and EmitPcm uses it for
    // packet durations.
    state->audioRate = state->engine.OutputRate();
    AVCodecParameters* ap = audio->codecpar;
    ap->codec_type = AVMEDIA_TYPE_AUDIO;
    ap->codec_id = AV_CODEC_ID_PCM_S16LE;
    ap->codec_tag = 0;
    ap->format = AV_SAMPLE_FMT_S16;
    ap->sample_rate = state->audioRate;
    av_channel_layout_default(&ap->ch_layout, 2);
    ap->bits_per_coded_sample = 16;
    // 2 channels of 2 bytes each give 4 bytes per sample frame. At 48,000 Hz the bit rate is
    // 48000*2*16 = 1,536,000.
    ap->block_align = 4;
    ap->bit_rate = int64_t(state->audioRate) * 2 * 16;
    audio->duration = duration;
    s->duration = duration;
    // ifo_read_seek looks up the cells of this title, not of iTitle.
    params->iOpenTitle = params->iTitle;
    return 0;
}

// Packs Y, then U, then V into one packet, each chroma plane a quarter of the luma size. At
// 720x576 that is 414,720 + 103,680 + 103,680 = 622,080 bytes.
int EmitVideo(AVFormatContext* s, IfoTitleState* st, AVPacket* pkt) {
    // Pending is cleared before the allocation, so the next call moves on whether or not this one
    // succeeds.
    st->framePending = false;
    const int w = st->width, h = st->height;
    const int size = w * h * 3 / 2;
    if (av_new_packet(pkt, size) < 0) return AVERROR(ENOMEM);
    std::memcpy(pkt->data, st->frame.y, size_t(w) * h);
    std::memcpy(pkt->data + size_t(w) * h, st->frame.u, size_t(w) * h / 4);
    std::memcpy(pkt->data + size_t(w) * h * 5 / 4, st->frame.v, size_t(w) * h / 4);
    // Truncated to whole microseconds: 25 fps gives 40,000, and 29.97 fps gives 33,366. The clock
    // advances by this truncated value.
    const int64_t duration = int64_t(1000000.0 / st->frameRate);
    pkt->pts = pkt->dts = int64_t(st->videoClock);
    pkt->duration = duration;
    pkt->flags |= AV_PKT_FLAG_KEY;
    pkt->stream_index = 0;
    st->videoClock += double(duration);
    (void)s;
    return 0;
}

// pcmCount counts int16 values of both channels together. So bytes = count*2 and duration =
// count/(2*rate) seconds: 3,840 values at 48,000 Hz are 1,920 sample frames, or 40,000 µs.
int EmitPcm(IfoTitleState* st, AVPacket* pkt) {
    st->pcmPending = false;
    const int size = st->pcmCount * 2;
    if (av_new_packet(pkt, size) < 0) return AVERROR(ENOMEM);
    std::memcpy(pkt->data, st->pcm, size_t(size));
    const int64_t duration = int64_t(st->pcmCount) * 1000000 / (2 * st->audioRate);
    pkt->pts = pkt->dts = int64_t(st->audioClock);
    pkt->duration = duration;
    pkt->flags |= AV_PKT_FLAG_KEY;
    pkt->stream_index = 1;
    st->audioClock += double(duration);
    return 0;
}

// Declared ahead because Recover seeks through it.
int ifo_read_seek(AVFormatContext* s, int, int64_t timestamp, int);

// After a read failure: the title is set up again and decoding goes on one,
// two or three seconds past where it stopped. False when that fails or lands
// more than ten seconds away.
bool Recover(AVFormatContext* s, IfoTitleState* st) {
    // t is the time where decoding stopped. Each try reopens the title, then seeks to t+1, t+2 and
    // t+3 s in turn; a reopen returning 0 ends the recovery at once. The int cast truncates the
    // drift, so 10.9 s still passes.
    const double t = st->engine.MPEG2DecGetTime();
    bool placed = false;
    for (int i = 0; i < 3 && !placed; ++i) {
        if (!st->engine.MPEG2DecReopen()) return false;
        placed = ifo_read_seek(s, 0, int64_t((t + i + 1) * 1000000.0), 0) > 0;
    }
    if (!placed) return false;
    // This frame stays in st->frame and st->pcm. ifo_read_packet then marks it pending and hands
    // it out.
    if (!st->engine.MPEG2DecNextFrame(&st->frame, &st->width, &st->height, &st->pcm, &st->pcmCount))
        return false;
    const double t2 = st->engine.MPEG2DecGetTime();
    return std::abs(int(t2 - t)) <= 10;
}

// Each engine frame goes out as its video packet first, then its PCM packet on the next call. A
// frame with only PCM gives just the PCM packet, and a frame with neither is passed over.
int ifo_read_packet(AVFormatContext* s, AVPacket* pkt) {
    IfoTitleState* st = State(s);
    if (!st) return AVERROR(EINVAL);
    if (st->framePending) return EmitVideo(s, st, pkt);
    for (;;) {
        if (st->pcmPending && st->pcm && st->pcmCount) return EmitPcm(st, pkt);
        // ended stays set until ifo_read_seek clears it.
        if (st->ended) return AVERROR_EOF;
        if (!st->engine.MPEG2DecNextFrame(&st->frame, &st->width, &st->height, &st->pcm,
                                          &st->pcmCount)) {
            // The end of the title is the end of the input; only a read
            // failure is recovered from, and one that cannot be is an error.
            const bool failed = st->engine.Failed();
            if (!failed || !Recover(s, st)) {
                st->ended = true;
                return failed ? AVERROR(EIO) : AVERROR_EOF;
            }
        }
        // A frame lacking any plane or size is not emitted as video, though its PCM still is.
        st->framePending = st->frame.y && st->frame.u && st->frame.v && st->width && st->height;
        st->pcmPending = st->pcm && st->pcmCount;
        if (st->framePending) return EmitVideo(s, st, pkt);
    }
}

// timestamp is in microseconds. It is clamped at 0 and mapped to a sector by summing cell
// durations and interpolating linearly inside the cell. A cell of 10 s spanning sectors 1000 to
// 3000, entered 4 s in, gives 1000+0.4*2000 = 1800. A time at or past the title's end returns 0
// and changes nothing.
int ifo_read_seek(AVFormatContext* s, int, int64_t timestamp, int) {
    IfoTitleState* st = State(s);
    if (!st) return -1;
    const dvd::DVDTitleInfo* title = st->titles.Title(Params(s)->iOpenTitle);
    if (!title) return -1;
    const double t = std::max(0.0, double(timestamp) / 1000000.0);
    double start = 0;
    size_t target = title->pCells.size();
    int64_t sector = 0;
    for (size_t i = 0; i < title->pCells.size(); ++i) {
        const dvd::DVDCellInfo& cell = title->pCells[i];
        const double end = start + cell.dbDuration;
        if (end > t) {
            const double within = cell.dbDuration > 0 ? (t - start) / cell.dbDuration : 0.0;
            sector = cell.llFirstSector +
                     int64_t(double(cell.llLastSector - cell.llFirstSector) * within);
            target = i;
            break;
        }
        start = end;
    }
    if (target == title->pCells.size()) return 0;
    // No I picture may follow the sector before the title ends: then further
    // back in the cell, then at the starts of the cells before it.
    int r = st->engine.MPEG2DecSeek(sector);
    const int64_t first = title->pCells[target].llFirstSector;
    // The step back doubles each time and is clamped at the cell's first sector. From 1800 with a
    // first sector of 1000, the tries are 1784, 1752, 1688, 1560, 1304 and then 1000.
    for (int64_t back = 16; !r && sector > first; back *= 2) {
        sector = std::max(first, sector - back);
        r = st->engine.MPEG2DecSeek(sector);
    }
    // Then the start of each earlier cell, from target-1 down to cell 0.
    for (size_t i = target; !r && i-- > 0;)
        r = st->engine.MPEG2DecSeek(title->pCells[i].llFirstSector);
    if (!r) return -1;
    st->ended = false;
    st->framePending = st->pcmPending = false;
    // Both clocks restart at the engine's time for the next frame, so video and PCM time stamps
    // share one origin after the seek.
    st->videoClock = st->audioClock = st->engine.MPEG2DecGetTime() * 1000000.0;
    return r;
}

}  // namespace

// Compares each comma-separated entry, case-insensitively, with the text after the last '.'. An
// entry is truncated to 31 characters before the compare. "a.IFO" against "vob,ifo" matches on the
// second entry and returns 1.
int ifo_match_ext(const char* name, const char* list) {
    if (!name || !list) return 0;
    const char* dot = std::strrchr(name, '.');
    if (!dot) return 0;
    const char* ext = dot + 1;
    const char* p = list;
    while (*p) {
        char entry[32];
        size_t n = 0;
        while (p[n] && p[n] != ',') ++n;
        const size_t k = n < 31 ? n : 31;
        std::memcpy(entry, p, k);
        entry[k] = 0;
        if (av_strcasecmp(entry, ext) == 0) return 1;
        p += n;
        if (*p == ',') ++p;
    }
    return 0;
}

// AVFMT_NOFILE keeps libavformat from opening an AVIOContext. The demuxer reads the VOB files
// itself through the engine.
const AVInputFormat ifo_demuxer = [] {
    AVInputFormat f{};
    f.name = "ifo";
    f.long_name = "DVD ifo format";
    f.flags = AVFMT_NOFILE | AVFMT_NOBINSEARCH | AVFMT_NOGENSEARCH | AVFMT_NO_BYTE_SEEK;
    f.extensions = "ifo";
    f.priv_class = &g_IfoFormatClass;
    f.priv_data_size = sizeof(IFOFormatParams);
    f.read_probe = ifo_read_probe;
    f.read_header = ifo_read_header;
    f.read_packet = ifo_read_packet;
    f.read_close = ifo_read_close;
    f.read_seek = ifo_read_seek;
    return f;
}();

// The decoder's input context: opening with the probe under the codec lock,
// reading and seeking.
#include "decoder/demux/Demuxer.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "IFOOptions.h"
#include "decoder/StreamTime.h"
#include "IfoRegistry.h"
#include "MediaLibrary.h"

namespace filedecoder {

namespace {

// Case-insensitive, so "VTS_01_0.IFO" and "vts_01_0.ifo" both match; names shorter than four
// characters never match.
bool EndsWithIfo(const char* szPath) {
    size_t n = std::strlen(szPath);
    return n >= 4 && strcasecmp(szPath + n - 4, ".ifo") == 0;
}

}  // namespace

int Demuxer::Open(const char* szPath, const IFOInfo* pTitleOptions) {
    // Opening again first releases any earlier input and resets every field, so a failure below
    // leaves a closed object rather than the old file.
    Close();
    // Only a DVD title set is opened with a format of our own; every other
    // input is probed by FFmpeg.
    const AVInputFormat* pForced = nullptr;
    AVDictionary* pOptions = nullptr;
    if (EndsWithIfo(szPath) && IfoInputFormat()) {
        pForced = IfoInputFormat();
        // Title options are turned into a dictionary only for a title set; a conversion failure
        // ends the open before any context is allocated.
        if (pTitleOptions && IFOInfoToDictionary(*pTitleOptions, &pOptions) < 0) {
            av_dict_free(&pOptions);
            return -1;
        }
    }
    // Recorded before the open so OpenAgain can refuse to reopen a title set.
    m_bOwnFormat = pForced != nullptr;
    AVFormatContext* pFormat = avformat_alloc_context();
    if (!pFormat) return -1;
    // On failure FFmpeg frees the context.
    int ret = avformat_open_input(&pFormat, szPath, pForced, pOptions ? &pOptions : nullptr);
    // Frees whatever entries the input format did not consume, on success and failure alike.
    av_dict_free(&pOptions);
    if (ret < 0) return -1;
    // Ownership passes to m_format only once the input is open; from here a failure leaves the
    // context in place for Close.
    m_format.reset(pFormat);
    m_strPath = szPath;

    {
        // The lock is held only for the probe and released before its result is checked.
        CXAutoLock lock(g_csCodecLock);
        ret = avformat_find_stream_info(pFormat, nullptr);
    }
    if (ret < 0) {
        std::fprintf(stderr, "%s: could not find codec parameters\n", szPath);
        return -1;
    }
    // The probe may have read up to the end of a short input; clearing the flag keeps the first
    // Read from reporting the end at once.
    if (pFormat->pb) pFormat->pb->eof_reached = 0;

    m_iBestVideo = av_find_best_stream(pFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    m_iBestAudio = av_find_best_stream(pFormat, AVMEDIA_TYPE_AUDIO, -1, m_iBestVideo, nullptr, 0);
    // start_time is in microseconds and the division truncates, so 1,400,000 gives 1 second.
    m_llStartPos = pFormat->start_time != AV_NOPTS_VALUE ? pFormat->start_time / 1000000 : 0;
    return 0;
}

void Demuxer::Close() {
    m_format.reset();
    m_strPath.clear();
    m_bOwnFormat = false;
    m_iBestVideo = -1;
    m_iBestAudio = -1;
    m_llStartPos = 0;
    m_bEnded = false;
    m_readFrontier.reset();
}

int Demuxer::Read(AVPacket* pPacket) {
    int ret = av_read_frame(m_format.get(), pPacket);
    // Any failure counts as the end when the byte reader has reached end of file, not only
    // AVERROR_EOF.
    if (ret < 0 && (ret == AVERROR_EOF || (m_format->pb && avio_feof(m_format->pb))))
        m_bEnded = true;
    if (ret >= 0) {
        // Falls back to dts when a packet has no pts; packets with neither leave the frontier
        // unchanged.
        const int64_t ts = pPacket->pts != AV_NOPTS_VALUE ? pPacket->pts : pPacket->dts;
        if (ts != AV_NOPTS_VALUE) {
            const double t = StreamSeconds(ts, m_format->streams[pPacket->stream_index]) -
                             static_cast<double>(m_llStartPos);
            // The frontier only moves forward; out-of-order timestamps never lower it.
            if (!m_readFrontier || t > *m_readFrontier) m_readFrontier = t;
        }
    }
    return ret;
}

int Demuxer::SeekTo(double dbPos, int iStream) {
    // Microseconds on the container clock: start position 1 s and dbPos 2.5 give 3,500,000.
    int64_t target = static_cast<int64_t>((m_llStartPos + dbPos) * 1000000.0);
    if (iStream >= 0) {
        // With a stream time base of 1/90000 the 3,500,000 becomes 315,000 ticks; a stream with an
        // unusable time base falls back to the container clock with the target left in
        // microseconds.
        const AVStream* st = m_format->streams[iStream];
        if (st->time_base.num > 0 && st->time_base.den > 0)
            target = av_rescale_q(target, AVRational{1, 1000000}, st->time_base);
        else
            iStream = -1;
    }
    // The frontier is cleared whether or not the seek succeeds.
    m_readFrontier.reset();
    // Open minimum and maximum bounds let FFmpeg pick the nearest position it can reach.
    return avformat_seek_file(m_format.get(), iStream, INT64_MIN, target, INT64_MAX, 0);
}

int Demuxer::SeekToStart() {
    m_readFrontier.reset();
    // A byte seek to offset 0, independent of timestamps.
    return av_seek_frame(m_format.get(), -1, 0, AVSEEK_FLAG_BYTE);
}

qbav::InputFormatPtr Demuxer::OpenAgain() const {
    // Only a normally seekable input not opened with the title-set format can be read a second
    // time.
    if (!m_format || m_bOwnFormat || !m_format->pb ||
        !(m_format->pb->seekable & AVIO_SEEKABLE_NORMAL))
        return nullptr;
    // A null context lets avformat_open_input allocate one.
    AVFormatContext* pFormat = nullptr;
    // On failure FFmpeg frees the context.
    if (avformat_open_input(&pFormat, m_strPath.c_str(), m_format->iformat, nullptr) < 0)
        return nullptr;
    // No stream-info probe is run on the second context.
    return qbav::InputFormatPtr(pFormat);
}

}  // namespace filedecoder

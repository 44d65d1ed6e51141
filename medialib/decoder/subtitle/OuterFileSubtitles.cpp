// An outer subtitle file: opening it, reading ahead and following seeks.
#include "decoder/subtitle/OuterFileSubtitles.h"

#include <cstdio>
#include <cstring>

#include "MediaDiagnostics.h"
#include "MediaLibrary.h"

namespace filedecoder {

namespace {

// Pictures read ahead from an outer subtitle file.
constexpr size_t kOuterReadAhead = 10;

}  // namespace

int OuterFileSubtitles::Open(const char* szPath, bool bScripts, LibassRenderer& libass,
                             std::unique_ptr<OuterFileSubtitles>* pOut) {
    AVFormatContext* pRaw = avformat_alloc_context();
    if (!pRaw) return -1;
    // On failure avformat_open_input frees the context itself, so nothing is left to close here.
    int r = avformat_open_input(&pRaw, szPath, nullptr, nullptr);
    if (r < 0) {
        // av_strerror fails for codes it does not know; the system's message for -r is used then.
        char szError[128];
        if (av_strerror(r, szError, sizeof(szError)) < 0)
            std::snprintf(szError, sizeof(szError), "%s", std::strerror(-r));
        av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", szPath, szError);
        return -1;
    }
    // From here format owns the input, so every early return closes it.
    qbav::InputFormatPtr format(pRaw);
    {
        // The stream probe runs only while holding g_csCodecLock.
        CXAutoLock lock(g_csCodecLock);
        r = avformat_find_stream_info(pRaw, nullptr);
    }
    if (r < 0) return -1;
    // The probe may have read to the end of a short file; the flag is cleared so that reading
    // starts afresh.
    if (pRaw->pb) pRaw->pb->eof_reached = 0;
    // An ASS/SSA script returns 1 with *pOut untouched and the input closed.
    if (!bScripts && pRaw->iformat && pRaw->iformat->name &&
        std::strcmp(pRaw->iformat->name, "ass") == 0)
        return 1;
    const int iStream = av_find_best_stream(pRaw, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
    auto source = std::make_unique<OuterFileSubtitles>(libass);
    source->m_packet = qbav::NewPacket();
    // On any failure the new source is discarded and *pOut keeps what it held.
    if (iStream < 0 || !source->m_packet || source->m_decoder.Open(pRaw, iStream) < 0) return -1;
    source->m_format = std::move(format);
    source->m_strPath = szPath;
    MediaDiagnostic("Open Outer Stream:%s\n", szPath);
    *pOut = std::move(source);
    return 0;
}

void OuterFileSubtitles::Forget() {
    StreamSubtitles::Forget();
    m_bEnded = false;
}

// Reads until 10 pictures wait or the file ends; packets of other streams are read without adding
// a picture, so one call may read many packets.
void OuterFileSubtitles::ReadAhead() {
    while (!m_bEnded && m_pictures.Queued() < kOuterReadAhead && ReadOne()) {
    }
}

bool OuterFileSubtitles::ReadOne() {
    if (av_read_frame(m_format.get(), m_packet.get()) < 0) {
        m_bEnded = true;
        return false;
    }
    // Packets of other streams are only read and released; the offset is 0 because the outer
    // file's times count from its own start.
    if (m_packet->stream_index == m_decoder.Index())
        DecodePacket(m_decoder.Context(), m_packet.get(), m_format->streams[m_decoder.Index()],
                     0.0);
    av_packet_unref(m_packet.get());
    return true;
}

int OuterFileSubtitles::SeekFile(double t) {
    // Seconds to AV_TIME_BASE units: 12.5 s gives 12500000. The first seek wants a point at or
    // before the target, the second accepts one after it.
    int64_t target = static_cast<int64_t>(t * AV_TIME_BASE);
    int r = avformat_seek_file(m_format.get(), -1, INT64_MIN, target, target, 0);
    if (r < 0) r = avformat_seek_file(m_format.get(), -1, INT64_MIN, target, INT64_MAX, 0);
    if (r < 0) std::fprintf(stderr, "subtitle could not seek to position %0.3f\n", t);
    // Whether or not the seek worked, the decoder is flushed, reading may go on, and the known
    // pictures still to be shown wait again.
    m_decoder.Flush();
    m_bEnded = false;
    Reposition(t);
    return r;
}

// A picture shown after a step on may come after all those read ahead:
// every picture that starts by t is read first.
void OuterFileSubtitles::Show(const SCanvas& canvas, double t, const AVFrame* pFrame,
                              const char* szCodePage) {
    // With nothing waiting, LastStart is empty and reading goes on; it stops once the last waiting
    // picture starts after t or the file ends.
    while (!m_bEnded) {
        const std::optional<double> last = m_pictures.LastStart();
        if (last && *last > t) break;
        ReadOne();
    }
    StreamSubtitles::Show(canvas, t, pFrame, szCodePage);
}

}  // namespace filedecoder

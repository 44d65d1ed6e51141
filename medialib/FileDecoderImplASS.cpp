// Subtitles of the file decoder: choosing a source (embedded stream, outer
// media file or ASS/SSA script), decoding, and blending into the delivered
// pictures; the libass set-up and the parser that turns FFmpeg's dialogue
// lines into events of a track of our own.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <string>

#include "FileDecoderImpl.h"
#include "MediaLibrary.h"

namespace {

// Pictures read ahead from an outer subtitle file.
constexpr size_t kOuterReadAhead = 10;
// Decoded pictures kept for seeks back.
constexpr size_t kHistory = 512;
// Seconds of subtitle packets read before a seek target.
constexpr double kSubtitlePreroll = 10.0;

const char kDialogueFormat[] = "Format: ReadOrder, Layer, Style, Name, MarginL, MarginR, MarginV, Effect, Text";

// Byte positions of red, green and blue in the packed RGB formats.
struct SRgbLayout {
    int bpp, r, g, b;
};

bool RgbLayoutOf(int enumColorFormat, SRgbLayout* pLayout) {
    switch (enumColorFormat) {
    case CF_RGBA: *pLayout = {4, 0, 1, 2}; return true;
    case CF_BGRA: *pLayout = {4, 2, 1, 0}; return true;
    case CF_ARGB: *pLayout = {4, 1, 2, 3}; return true;
    case CF_ABGR: *pLayout = {4, 3, 2, 1}; return true;
    case CF_RGB24: *pLayout = {3, 0, 1, 2}; return true;
    case CF_BGR24: *pLayout = {3, 2, 1, 0}; return true;
    default: return false;
    }
}

// The track type field is an enum of libass's that our type 10 lies outside of.
int TrackType(const ASS_Track* t) {
    static_assert(sizeof(t->track_type) == sizeof(int), "track type is an int");
    int v;
    std::memcpy(&v, &t->track_type, sizeof(v));
    return v;
}

void SetTrackType(ASS_Track* t, int v) { std::memcpy(&t->track_type, &v, sizeof(v)); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}

// The next comma-separated token of *pp, blanks cut at both ends.
std::string NextToken(const char** pp) {
    const char* p = *pp;
    const char* start = p;
    while (*p && *p != ',') ++p;
    const char* end = p;
    *pp = *p == ',' ? p + 1 : p;
    while (start < end && IsBlank(*start)) ++start;
    while (end > start && IsBlank(end[-1])) --end;
    return std::string(start, end);
}

char* DupString(const std::string& s) {
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (p) std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

void EventFormatFallback(ASS_Track* track) {
    const char* szFormat;
    switch (TrackType(track)) {
    case 1: szFormat = "Layer, Start, End, Style, Actor, MarginL, MarginR, MarginV, Effect, Text"; break;
    case 2: szFormat = "Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text"; break;
    default: szFormat = "Layer, Start, End, Text"; break;
    }
    std::free(track->event_format);
    track->event_format = DupString(szFormat);
    AssReport(6, "No event format found, using fallback");
}

void FillDefaultStyle(ASS_Style* s) {
    std::memset(s, 0, sizeof(*s));
    s->Name = DupString("Default");
    s->FontName = DupString("Arial");
    s->FontSize = 18;
    s->PrimaryColour = 0xFFFFFF00;
    s->SecondaryColour = 0x00FFFF00;
    s->OutlineColour = 0;
    s->BackColour = 0x00000080;
    s->Bold = 200;
    s->ScaleX = 1.0;
    s->ScaleY = 1.0;
    s->Spacing = 0;
    s->BorderStyle = 1;
    s->Outline = 2;
    s->Shadow = 3;
    s->Alignment = 2;
    s->MarginL = 20;
    s->MarginR = 20;
    s->MarginV = 20;
}

int LookupStyle(ASS_Track* track, const char* szName) {
    if (*szName == '*') ++szName;
    for (int i = track->n_styles - 1; i >= 0; --i)
        if (track->styles[i].Name && std::strcmp(track->styles[i].Name, szName) == 0) return i;
    int def = track->default_style;
    if (def < 0 || def >= track->n_styles) def = 0;
    AssReport(2, "[%p]: Warning: no style named '%s' found, using '%s'", static_cast<void*>(track), szName,
              track->n_styles > 0 && track->styles[def].Name ? track->styles[def].Name : "");
    return def;
}

long long TimeCode(const std::string& s) {
    int h, m, sec, hs;
    if (std::sscanf(s.c_str(), "%1d:%2d:%2d.%2d", &h, &m, &sec, &hs) != 4) {
        AssReport(2, "Bad timestamp");
        return 0;
    }
    return (static_cast<long long>(h) * 3600 + m * 60 + sec) * 1000 + hs * 10;
}

// The fields of one dialogue line in the order of the track's event format.
bool ProcessEventTail(ASS_Track* track, ASS_Event* event, const char* szValues) {
    if (track->n_styles == 0) {
        int sid = ass_alloc_style(track);
        if (sid < 0) return false;
        FillDefaultStyle(track->styles + sid);
        track->default_style = sid;
    }
    if (TrackType(track) == kDialogueTrackType) event->Style = 0;
    if (!track->event_format) return false;

    const std::string format = track->event_format;
    const char* names = format.c_str();
    const char* p = szValues;
    while (*names) {
        std::string name = NextToken(&names);
        if (name.empty()) continue;
        if (*p == 0) return false;  // out of values before the text
        if (name == "Text") {
            std::string text = p;
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            else if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
                text.resize(text.size() - 2);
            std::free(event->Text);
            event->Text = DupString(text);
            if (!event->Text) return false;
            AssReport(4, "Text = %s", event->Text);
            event->Duration -= event->Start;
            return true;
        }
        std::string value = NextToken(&p);
        if (name == "End") name = "Duration";
        if (name == "Layer") {
            event->Layer = std::atoi(value.c_str());
        } else if (name == "MarginL") {
            event->MarginL = std::atoi(value.c_str());
        } else if (name == "MarginR") {
            event->MarginR = std::atoi(value.c_str());
        } else if (name == "MarginV") {
            event->MarginV = std::atoi(value.c_str());
        } else if (name == "Style") {
            event->Style = LookupStyle(track, value.c_str());
        } else if (name == "Name") {
            std::free(event->Name);
            event->Name = DupString(value);
        } else if (name == "Effect") {
            std::free(event->Effect);
            event->Effect = DupString(value);
        } else if (name == "Start") {
            event->Start = TimeCode(value);
        } else if (name == "Duration") {
            event->Duration = TimeCode(value);
        }
        AssReport(7, "%s = %s", name.c_str(), value.c_str());
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// libass side
// ---------------------------------------------------------------------------

void AssMessagePrinter(int iLevel, const char* szFormat, va_list args, void*) {
    if (iLevel > 1) return;
    std::fputs("libass: ", stdout);
    std::vprintf(szFormat, args);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

void AssReport(int iLevel, const char* szFormat, ...) {
    va_list args;
    va_start(args, szFormat);
    AssMessagePrinter(iLevel, szFormat, args, nullptr);
    va_end(args);
}

int AssProcessEventLine(ASS_Track* pTrack, const char* szLine) {
    if (!pTrack || !szLine) return 0;
    if (std::strncmp(szLine, "Format:", 7) == 0) {
        std::free(pTrack->event_format);
        pTrack->event_format = DupString(SkipBlanks(szLine + 7));
        AssReport(7, "Event format: %s", pTrack->event_format ? pTrack->event_format : "");
    } else if (std::strncmp(szLine, "Dialogue:", 9) == 0) {
        int eid = ass_alloc_event(pTrack);
        if (eid < 0) return 0;
        ASS_Event* event = pTrack->events + eid;
        std::memset(event, 0, sizeof(*event));
        if (!pTrack->event_format) EventFormatFallback(pTrack);
        if (!ProcessEventTail(pTrack, event, SkipBlanks(szLine + 9))) {
            // An event without text must not reach the renderer.
            ass_free_event(pTrack, eid);
            pTrack->n_events = eid;
        }
    } else {
        AssReport(6, "Not understood: '%.30s'", szLine);
    }
    return 0;
}

char* AssRecodeToUtf8(ASS_Library*, const char* pText, size_t nLength, const char* szCodePage) {
    if (!pText || !szCodePage) return nullptr;
    iconv_t icd = iconv_open("UTF-8", szCodePage);
    if (icd == reinterpret_cast<iconv_t>(-1)) {
        AssReport(1, "Error opening iconv descriptor");
        return nullptr;
    }
    AssReport(6, "Opened iconv descriptor");
    const size_t grow = nLength > 0 ? nLength : 16;
    size_t size = grow;
    char* out = static_cast<char*>(std::malloc(size + 1));  // one more for the terminator
    if (!out) {
        iconv_close(icd);
        return nullptr;
    }
    char* in = const_cast<char*>(pText);
    size_t inLeft = nLength;
    char* op = out;
    size_t outLeft = size;
    bool bFlushing = false;
    for (;;) {
        size_t rc = bFlushing ? iconv(icd, nullptr, nullptr, &op, &outLeft) : iconv(icd, &in, &inLeft, &op, &outLeft);
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                size_t used = static_cast<size_t>(op - out);
                char* bigger = static_cast<char*>(std::realloc(out, size + grow + 1));
                if (!bigger) break;
                out = bigger;
                size += grow;
                op = out + used;
                outLeft += grow;
                continue;
            }
            break;
        }
        if (!bFlushing) {
            bFlushing = true;  // all input taken: reset the state and flush
            continue;
        }
        *op = 0;
        iconv_close(icd);
        AssReport(6, "Closed iconv descriptor");
        return out;
    }
    AssReport(2, "Error recoding file");
    std::free(out);
    iconv_close(icd);
    return nullptr;
}

const char* AssCodePageFromBom(const unsigned char b[4]) {
    if (b[0] == 0xFE && b[1] == 0xFF) return "UTF-16BE";
    if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0x00 && b[3] == 0x00) return "UTF-32LE";
    if (b[0] == 0xFF && b[1] == 0xFE) return "UTF-16LE";
    if (b[0] == 0x00 && b[1] == 0x00 && b[2] == 0xFE && b[3] == 0xFF) return "UTF-32BE";
    return nullptr;
}

ASS_Track* AssNewDialogueTrack(ASS_Library* pLibrary) {
    if (!pLibrary) return nullptr;
    ASS_Track* t = ass_new_track(pLibrary);
    if (t) SetTrackType(t, kDialogueTrackType);
    return t;
}

int CFileDecoderImpl::SetupAss() {
    if (m_bAssSetup) return 0;
    m_pAssLibrary = ass_library_init();
    if (!m_pAssLibrary) {
        std::printf("ass_library_init failed!\n");
        return -1;
    }
    ass_set_message_cb(m_pAssLibrary, AssMessagePrinter, this);
    m_pAssRenderer = ass_renderer_init(m_pAssLibrary);
    if (!m_pAssRenderer) {
        std::printf("ass_renderer_init failed!\n");
        ass_library_done(m_pAssLibrary);
        m_pAssLibrary = nullptr;
        return -1;
    }
    m_iAssFrameW = m_videoOut.iWidth;
    m_iAssFrameH = m_videoOut.iHeight;
    ass_set_frame_size(m_pAssRenderer, m_iAssFrameW, m_iAssFrameH);
    // libass renders nothing without a font provider.
    ass_set_fonts(m_pAssRenderer, nullptr, m_strFontName.empty() ? nullptr : m_strFontName.c_str(),
                  ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
    m_bAssSetup = true;
    return 0;
}

void CFileDecoderImpl::TakeDownAss() {
    if (!m_bAssSetup) return;
    DropSubtitlePictures();
    m_history.clear();
    if (m_pAssTrack) ass_free_track(m_pAssTrack);
    m_pAssTrack = nullptr;
    ass_renderer_done(m_pAssRenderer);
    ass_library_done(m_pAssLibrary);
    m_pAssRenderer = nullptr;
    m_pAssLibrary = nullptr;
    m_bAssSetup = false;
}

// ---------------------------------------------------------------------------
// Choosing a source
// ---------------------------------------------------------------------------

int CFileDecoderImpl::SetSubtitleCodePage(const char* szCodePage) {
    std::free(m_szCodePage);
    m_szCodePage = szCodePage ? strdup(szCodePage) : nullptr;
    return 0;
}

int CFileDecoderImpl::SetSubtitleFont(const SSubtitleFont& font) {
    m_strFontName = font.strFontName;
    m_iFontSize = font.iFontSize;
    return 0;
}

SubPicture::~SubPicture() {
    if (pTrack) ass_free_track(pTrack);
    avsubtitle_free(&sub);
}

void CFileDecoderImpl::DropSubtitlePictures() {
    m_pCurrentSub.reset();
    m_queue.clear();
}

void CFileDecoderImpl::QueueSubtitlePicture(const SubPicturePtr& p) {
    auto it = m_queue.end();
    while (it != m_queue.begin() && (*(it - 1))->Start() > p->Start()) --it;
    m_queue.insert(it, p);
}

// A subtitle shown at t may have its packet well before the key frame a seek
// lands on: the subtitle packets of the seconds before t are read first.
void CFileDecoderImpl::PrerollSubtitles(double t) {
    int iStream = m_iVideoStream >= 0 ? m_iVideoStream : m_iAudioStream;
    if (iStream < 0 || m_iSubtitleStream < 0) return;
    const AVStream* st = m_pFormat->streams[iStream];
    if (st->time_base.num <= 0 || st->time_base.den <= 0) return;
    int64_t target = static_cast<int64_t>((m_llStartPos + t - kSubtitlePreroll) * 1000000.0);
    target = av_rescale_q(target, AVRational{1, 1000000}, st->time_base);
    if (avformat_seek_file(m_pFormat, iStream, INT64_MIN, target, INT64_MAX, 0) < 0) return;
    avcodec_flush_buffers(m_pSubtitleCtx);
    for (int n = 0; n < 100000; ++n) {
        if (av_read_frame(m_pFormat, m_pPacket) < 0) break;
        const AVStream* ps = m_pFormat->streams[m_pPacket->stream_index];
        if (m_pPacket->stream_index == m_iSubtitleStream) {
            DecodeSubtitlePacket(m_pSubtitleCtx, m_pPacket, ps, static_cast<double>(m_llStartPos));
        } else if ((m_pPacket->stream_index == m_iVideoStream || m_pPacket->stream_index == m_iAudioStream) &&
                   m_pPacket->pts != AV_NOPTS_VALUE && ps->time_base.den != 0 &&
                   static_cast<double>(m_pPacket->pts) * ps->time_base.num / ps->time_base.den - m_llStartPos > t) {
            av_packet_unref(m_pPacket);
            break;
        }
        av_packet_unref(m_pPacket);
    }
    avcodec_flush_buffers(m_pSubtitleCtx);
}

// After a seek: the pictures already decoded that are still to be shown.
void CFileDecoderImpl::RestoreSubtitlePictures(double t) {
    for (const SubPicturePtr& p : m_history)
        if (p->End() >= t) QueueSubtitlePicture(p);
}

void CFileDecoderImpl::CloseEmbeddedSubtitle(bool bReport) {
    if (m_pSubtitleCtx) {
        CloseCodec(&m_pSubtitleCtx);
        if (bReport) {
            std::printf("Colse Inner %d Stream\n", m_iSubtitleStream);
            std::fflush(stdout);
        }
    }
    m_iSubtitleStream = -1;
}

int CFileDecoderImpl::SetSubtitleStream(int iPos, const char* szPath) {
    if (!m_pFormat) return -1;
    if (!m_bInfoExFilled) GetMediaFileInfoEx(&m_infoEx);
    m_bSubtitlesEnabled = false;
    DropSubtitlePictures();
    m_history.clear();
    if (m_pAssTrack) ass_free_track(m_pAssTrack);
    m_pAssTrack = nullptr;
    m_bOuterEnded = false;
    int ret = szPath ? SelectOuterSubtitle(szPath) : SelectEmbeddedSubtitle(iPos);
    std::printf("SetSubtitleStreams ret:%d SubtitleType:%d subtitle_index:%d\n", ret, m_iSubtitleKind,
                m_iSubtitleStream);
    std::fflush(stdout);
    m_bSubtitlesEnabled = true;
    return ret;
}

int CFileDecoderImpl::SelectEmbeddedSubtitle(int iPos) {
    // One source at a time: an outer file stops feeding pictures.
    CloseOuterFile();
    m_iSubtitleKind = 1;
    if (iPos >= static_cast<int>(m_infoEx.vecSubtitleStreams.size())) {
        SelectEmbeddedSubtitle(-1);
        return -1;
    }
    if (iPos >= 0 && m_infoEx.vecSubtitleStreams[iPos] == m_iSubtitleStream && m_pSubtitleCtx) return 0;
    if (m_iSubtitleStream >= 0) CloseEmbeddedSubtitle();
    if (iPos < 0) {
        m_iSubtitleKind = 0;
        return 0;
    }
    int iStream = m_infoEx.vecSubtitleStreams[iPos];
    if (OpenStreamCodec(iStream, m_pFormat, &m_pSubtitleCtx) < 0) {
        m_iSubtitleStream = -1;
        m_iSubtitleKind = 0;
        return -1;
    }
    m_iSubtitleStream = iStream;
    std::printf("Open Inner %d Stream\n", iStream);
    std::fflush(stdout);
    return 0;
}

int CFileDecoderImpl::SelectOuterSubtitle(const char* szPath) {
    if ((m_iSubtitleKind == 2 || m_iSubtitleKind == 3) && m_strOuterPath == szPath) return 0;
    CloseOuterFile();
    if (m_pAssTrack) ass_free_track(m_pAssTrack);
    m_pAssTrack = nullptr;
    m_iSubtitleKind = 0;
    CloseEmbeddedSubtitle();
    // An ASS/SSA script keeps its styles only when libass reads it whole: FFmpeg
    // opens one too, but hands on its dialogue lines alone.
    const int r = OpenOuterFile(szPath, false);
    if (r == 0) return 0;
    if (r == 1) {
        if (OpenAssFile(szPath) == 0) return 0;
        if (OpenOuterFile(szPath, true) == 0) return 0;
    }
    if (OpenAssFile(szPath) == 0) return 0;
    SelectEmbeddedSubtitle(-1);
    return -1;
}

// 0 opened, -1 failure, 1 an ASS/SSA script left to libass (unless bScripts).
int CFileDecoderImpl::OpenOuterFile(const char* szPath, bool bScripts) {
    AVFormatContext* pFormat = avformat_alloc_context();
    if (!pFormat) return -1;
    int r = avformat_open_input(&pFormat, szPath, nullptr, nullptr);
    if (r < 0) {
        char szError[128];
        if (av_strerror(r, szError, sizeof(szError)) < 0) std::snprintf(szError, sizeof(szError), "%s", std::strerror(-r));
        av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", szPath, szError);
        return -1;
    }
    {
        CXAutoLock lock(g_csCodecLock);
        r = avformat_find_stream_info(pFormat, nullptr);
    }
    if (r < 0) {
        avformat_close_input(&pFormat);
        return -1;
    }
    if (pFormat->pb) pFormat->pb->eof_reached = 0;
    if (!bScripts && pFormat->iformat && pFormat->iformat->name && std::strcmp(pFormat->iformat->name, "ass") == 0) {
        avformat_close_input(&pFormat);
        return 1;
    }
    int iStream = av_find_best_stream(pFormat, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
    if (iStream < 0 || OpenStreamCodec(iStream, pFormat, &m_pOuterCtx) < 0) {
        avformat_close_input(&pFormat);
        return -1;
    }
    m_pOuterFormat = pFormat;
    m_iOuterStream = iStream;
    m_iSubtitleKind = 2;
    m_strOuterPath = szPath;
    m_bOuterEnded = false;
    std::printf("Open Outer Stream:%s\n", szPath);
    std::fflush(stdout);
    return 0;
}

void CFileDecoderImpl::CloseOuterFile() {
    if (!m_pOuterFormat) return;
    CloseCodec(&m_pOuterCtx);
    avformat_close_input(&m_pOuterFormat);
    m_iOuterStream = -1;
    m_iSubtitleKind = 0;
    m_strOuterPath.clear();
    std::printf("Close Outer Stream\n");
    std::fflush(stdout);
}

int CFileDecoderImpl::OpenAssFile(const char* szPath) {
    if (SetupAss() < 0) return -1;
    unsigned char bom[4] = {0x7F, 0x7F, 0x7F, 0x7F};
    if (FILE* fp = std::fopen(szPath, "rb")) {
        size_t n = std::fread(bom, 1, 4, fp);
        (void)n;
        std::fclose(fp);
    }
    const char* szCodePage = AssCodePageFromBom(bom);
    ASS_Track* t = ass_read_file(m_pAssLibrary, const_cast<char*>(szPath), const_cast<char*>(szCodePage));
    if (!t) {
        std::printf("track init failed!\n");
        std::fflush(stdout);
        return -1;
    }
    m_pAssTrack = t;
    m_iSubtitleKind = 3;
    return 0;
}

// ---------------------------------------------------------------------------
// Decoding
// ---------------------------------------------------------------------------

void CFileDecoderImpl::DecodeSubtitlePacket(AVCodecContext* pCtx, const AVPacket* pPacket, const AVStream* st,
                                            double dbOffset) {
    if (!m_bSubtitlesEnabled || !pCtx || !pPacket) return;
    auto p = std::make_shared<SubPicture>();
    int got = 0;
    int r = avcodec_decode_subtitle2(pCtx, &p->sub, &got, const_cast<AVPacket*>(pPacket));
    if (r < 0 || !got) return;
    // Bitmaps (format 0) and text (format 1) alike; times from the subtitle itself.
    double t = 0;
    if (p->sub.pts != AV_NOPTS_VALUE)
        t = static_cast<double>(p->sub.pts) / AV_TIME_BASE;
    else if (pPacket->pts != AV_NOPTS_VALUE && st->time_base.den != 0)
        t = static_cast<double>(pPacket->pts) * st->time_base.num / st->time_base.den;
    p->dbTime = t - dbOffset;
    // Read again after a seek: the picture kept from before serves.
    for (const SubPicturePtr& h : m_history)
        if (h->dbTime == p->dbTime && h->sub.start_display_time == p->sub.start_display_time &&
            h->sub.end_display_time == p->sub.end_display_time && h->sub.num_rects == p->sub.num_rects)
            return;
    m_history.push_back(p);
    if (m_history.size() > kHistory) m_history.pop_front();
    QueueSubtitlePicture(p);
}

void CFileDecoderImpl::ReadOuterSubtitles() {
    while (m_pOuterFormat && !m_bOuterEnded && m_queue.size() < kOuterReadAhead) {
        if (av_read_frame(m_pOuterFormat, m_pPacket) < 0) {
            m_bOuterEnded = true;
            break;
        }
        if (m_pPacket->stream_index == m_iOuterStream)
            DecodeSubtitlePacket(m_pOuterCtx, m_pPacket, m_pOuterFormat->streams[m_iOuterStream], 0.0);
        av_packet_unref(m_pPacket);
    }
}

// ---------------------------------------------------------------------------
// Showing
// ---------------------------------------------------------------------------

ASS_Track* CFileDecoderImpl::BuildDialogueTrack(SubPicture* p) {
    if (SetupAss() < 0) return nullptr;
    ASS_Track* t = AssNewDialogueTrack(m_pAssLibrary);
    if (!t) return nullptr;
    AssProcessEventLine(t, kDialogueFormat);
    int iReadOrder = 0;
    const long long start = std::llround(p->Start() * 1000.0);
    const long long end = std::llround(p->End() * 1000.0);
    for (unsigned i = 0; i < p->sub.num_rects; ++i) {
        const AVSubtitleRect* rect = p->sub.rects[i];
        if (!rect || !rect->ass) continue;
        char* recoded = nullptr;
        const char* text = rect->ass;
        if (m_szCodePage) {
            recoded = AssRecodeToUtf8(m_pAssLibrary, text, std::strlen(text), m_szCodePage);
            if (!recoded) continue;
            text = recoded;
        }
        std::string line = std::strncmp(text, "Dialogue:", 9) == 0 ? text : std::string("Dialogue: ") + text;
        std::free(recoded);
        const int before = t->n_events;
        AssProcessEventLine(t, line.c_str());
        if (t->n_events > before) {
            ASS_Event* ev = t->events + t->n_events - 1;
            ev->ReadOrder = iReadOrder++;
            ev->Start = start;
            ev->Duration = end > start ? end - start : 0;
        }
    }
    ass_process_force_style(t);
    return t;
}

void CFileDecoderImpl::BlendBitmapRect(uint8_t* pPlane, const AVSubtitleRect* rect) {
    SRgbLayout L;
    if (!RgbLayoutOf(m_videoOut.enumColorFormat, &L)) return;
    if (!rect->data[0] || !rect->data[1] || rect->nb_colors <= 0) return;
    const int W = m_videoOut.iWidth, H = m_videoOut.iHeight, ls = m_videoOut.iLineSize[0];
    int w = rect->w < 0 ? 0 : (rect->w > W ? W : rect->w);
    int h = rect->h < 0 ? 0 : (rect->h > H ? H : rect->h);
    if (rect->linesize[0] < w) w = rect->linesize[0] > 0 ? rect->linesize[0] : 0;
    if (w <= 0 || h <= 0) return;
    int x = rect->x < 0 ? 0 : std::min(rect->x, (W - w) / 2);
    int y = rect->y < 0 ? 0 : std::min(rect->y, H - h - 10);
    if (y < 0) y = 0;  // taller than the frame less its margin: from the top
    for (int row = 0; row < h; ++row) {
        const uint8_t* src = rect->data[0] + static_cast<int64_t>(row) * rect->linesize[0];
        uint8_t* dst = pPlane + static_cast<int64_t>(y + row) * ls + static_cast<int64_t>(x) * L.bpp;
        for (int col = 0; col < w; ++col, dst += L.bpp) {
            const int idx = src[col];
            if (idx >= rect->nb_colors) continue;
            uint32_t c;
            std::memcpy(&c, rect->data[1] + 4 * idx, 4);
            const int a = c >> 24;
            if (a == 0) continue;
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            dst[L.r] = static_cast<uint8_t>((r * a + dst[L.r] * (255 - a)) / 255);
            dst[L.g] = static_cast<uint8_t>((g * a + dst[L.g] * (255 - a)) / 255);
            dst[L.b] = static_cast<uint8_t>((b * a + dst[L.b] * (255 - a)) / 255);
        }
    }
}

void CFileDecoderImpl::BlendAssImages(uint8_t* pPlane, ASS_Image* pImages) {
    SRgbLayout L;
    if (!RgbLayoutOf(m_videoOut.enumColorFormat, &L)) return;
    const int W = m_videoOut.iWidth, H = m_videoOut.iHeight, ls = m_videoOut.iLineSize[0];
    for (ASS_Image* img = pImages; img; img = img->next) {
        if (img->w <= 0 || img->h <= 0 || !img->bitmap) continue;
        const int r = img->color >> 24, g = (img->color >> 16) & 0xFF, b = (img->color >> 8) & 0xFF;
        const int keep = 255 - static_cast<int>(img->color & 0xFF);
        const int col0 = img->dst_x < 0 ? -img->dst_x : 0;
        const int row0 = img->dst_y < 0 ? -img->dst_y : 0;
        const int col1 = std::min(img->w, W - img->dst_x);
        const int row1 = std::min(img->h, H - img->dst_y);
        for (int row = row0; row < row1; ++row) {
            const uint8_t* src = img->bitmap + static_cast<int64_t>(row) * img->stride;
            uint8_t* line = pPlane + static_cast<int64_t>(img->dst_y + row) * ls;
            for (int col = col0; col < col1; ++col) {
                const int op = src[col] * keep / 255;
                if (op == 0) continue;
                uint8_t* px = line + static_cast<int64_t>(img->dst_x + col) * L.bpp;
                px[L.r] = static_cast<uint8_t>((px[L.r] * (255 - op) + op * r) / 255);
                px[L.g] = static_cast<uint8_t>((px[L.g] * (255 - op) + op * g) / 255);
                px[L.b] = static_cast<uint8_t>((px[L.b] * (255 - op) + op * b) / 255);
            }
        }
    }
}

void CFileDecoderImpl::ShowSubtitles(uint8_t* const planes[4], double t, const AVFrame* pFrame) {
    if (!m_bSubtitlesEnabled || !planes[0]) return;
    const int W = m_videoOut.iWidth, H = m_videoOut.iHeight;
    if (W <= 0 || H <= 0) return;
    const long long ms = static_cast<long long>(t * 1000.0);

    auto render = [&](ASS_Track* track) {
        if (SetupAss() < 0) return;
        if (m_iAssFrameW != W || m_iAssFrameH != H) {
            m_iAssFrameW = W;
            m_iAssFrameH = H;
            ass_set_frame_size(m_pAssRenderer, W, H);
        }
        int change = 0;
        BlendAssImages(planes[0], ass_render_frame(m_pAssRenderer, track, ms, &change));
    };

    if (m_iSubtitleKind == 3) {
        if (m_pAssTrack) render(m_pAssTrack);
        return;
    }
    if (m_iSubtitleKind != 1 && m_iSubtitleKind != 2) return;

    while (!m_queue.empty()) {
        const SubPicturePtr& q = m_queue.front();
        if (m_pCurrentSub && t <= m_pCurrentSub->End() && t <= q->Start()) break;
        m_pCurrentSub = q;
        m_queue.pop_front();
    }
    SubPicture* p = m_pCurrentSub.get();
    if (!p) return;
    if (t > p->End()) {
        m_pCurrentSub.reset();
        return;
    }
    if (t < p->Start() || p->sub.num_rects == 0 || !p->sub.rects[0]) return;
    switch (p->sub.rects[0]->type) {
    case SUBTITLE_BITMAP:
        // Bitmaps are placed in the source's picture: only unscaled frames get them.
        if (pFrame && pFrame->width == W && pFrame->height == H)
            for (unsigned i = 0; i < p->sub.num_rects; ++i)
                if (p->sub.rects[i] && p->sub.rects[i]->type == SUBTITLE_BITMAP)
                    BlendBitmapRect(planes[0], p->sub.rects[i]);
        break;
    case SUBTITLE_ASS:
        if (!p->pTrack) p->pTrack = BuildDialogueTrack(p);
        if (p->pTrack) render(p->pTrack);
        break;
    default:
        break;
    }
}

// The media file decoder: its public operations, and the read loop that
// asks the input, the stream decoders, the audio blocker, the picture
// choice and the seek policy what comes next.
#include "FileDecoderImpl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "KeyFrameDistance.h"
#include "MediaDiagnostics.h"
#include "MediaLibrary.h"
#include "decoder/StreamTime.h"
#include "decoder/demux/MediaDescription.h"
#include "decoder/subtitle/AssScriptSubtitles.h"
#include "decoder/subtitle/EmbeddedSubtitles.h"
#include "decoder/subtitle/OuterFileSubtitles.h"

using namespace filedecoder;

namespace {

// Read errors in one ReadFrame call before it gives up.
constexpr int kMaxReadErrors = 10;
// Group-of-pictures length when the file shows no two key frames.
constexpr int kDefaultGop = 12;

}  // namespace

// One packet is allocated here and reused by every read. It is unreferenced after each dispatch
// and on every read-state reset.
CFileDecoderImpl::CFileDecoderImpl() : m_packet(qbav::NewPacket()) {}

// Tears down everything Open set up, the same way an explicit Close does.
CFileDecoderImpl::~CFileDecoderImpl() { Close(); }

CFileDecoder* CreateFileDecoder() {
    // Returns null until the media library is initialised.
    if (!g_bMediaLibraryInitialized.load()) return nullptr;
    return new CFileDecoderImpl();
}

// ---------------------------------------------------------------------------
// Opening, closing and the description
// ---------------------------------------------------------------------------

int CFileDecoderImpl::Open(const char* szPath, const IFOInfo* pTitleOptions) {
    if (!szPath) return -1;
    // Opening again first closes whatever file was open.
    if (m_demux.IsOpen()) Close();
    if (m_demux.Open(szPath, pTitleOptions) < 0) return -1;
    AVFormatContext* pFormat = m_demux.Context();
    const int iVideo = m_demux.BestVideo();
    const int iAudio = m_demux.BestAudio();
    if (iVideo >= 0) {
        if (m_video.Open(pFormat, iVideo) < 0) return -1;
        // A DVD title's source keeps one title open at a time: no second input on it.
        m_iGop = MeasureKeyFrameDistance(pFormat, iVideo, szPath, !m_demux.OwnFormat());
        // Falls back to a GOP of 12 when the distance between key frames cannot be measured.
        if (m_iGop <= 0) m_iGop = kDefaultGop;
    }
    if (iAudio >= 0) {
        if (m_audio.Open(pFormat, iAudio) < 0) return -1;
        // The block buffer exists and starts empty before any frame is decoded.
        m_audioBlocks.EnsureBuffer();
        m_audioBlocks.Discard();
    }
    MediaDiagnostic("Start Pos:%f", static_cast<double>(m_demux.StartPosition()));
    // Both clocks start at zero, before ResetReadState clears the targets.
    m_audioBlocks.SetClock(0);
    m_target.SetClock(0);
    ResetReadState();

    SMediaFileInfoEx info;
    // Builds and caches both descriptions, so Open returns whether describing worked. The local
    // copy is not used.
    const int ret = GetMediaFileInfoEx(&info);
    // Cleared after describing, so the first read starts with the input not marked as ended.
    m_demux.ClearEnded();
    return ret;
}

int CFileDecoderImpl::Close() {
    // Cached descriptions are dropped first, so the next file is described afresh.
    m_info.reset();
    m_infoEx.reset();
    m_audioBlocks.Close();
    m_audio.Close();
    m_video.Close();
    m_iGop = 0;
    // The subtitle source is closed before libass is taken down: the subtitle sources are built on
    // m_libass.
    CloseSubtitleSource(false);
    m_picture.Close();
    m_demux.Close();
    m_libass.TakeDown();
    m_codePage.reset();
    ResetReadState();
    return 0;
}

void CFileDecoderImpl::ResetReadState() {
    // Called by Open, Close and every demuxer seek. It clears the end flag, the decoders' read
    // state, the pending packet, both seek targets and the seek policy's reading state.
    m_demux.ClearEnded();
    m_video.ResetRead();
    m_audio.ResetRead();
    if (m_packet) av_packet_unref(m_packet.get());
    m_target.Reset();
    m_audioBlocks.SetTarget(std::nullopt);
    m_seek.ResetReading();
}

int CFileDecoderImpl::GetMediaFileInfo(SMediaFileInfo* pInfo) {
    if (!pInfo) return QB_E_POINTER;
    if (m_info) {
        // Self-copy is skipped when the caller passes the cached record itself.
        if (pInfo != &*m_info) *pInfo = *m_info;
        return 0;
    }
    if (!m_demux.IsOpen()) return -1;
    DescribeMedia(m_demux.Context(), m_video, m_audio, m_iGop, pInfo);
    // Describing also tells the audio blocker the decoder's channel layout.
    if (m_audio.IsOpen()) m_audioBlocks.SetSourceLayout(m_audio.Context()->ch_layout);
    m_info = *pInfo;
    return 0;
}

int CFileDecoderImpl::GetMediaFileInfoEx(SMediaFileInfoEx* pInfo) {
    if (!pInfo) return QB_E_POINTER;
    if (m_infoEx) {
        if (pInfo != &*m_infoEx) *pInfo = *m_infoEx;
        return 0;
    }
    if (!m_demux.IsOpen()) return -1;
    SMediaFileInfoEx info;
    // The extended description starts from the base one; GetMediaFileInfo fills and caches it as
    // well.
    GetMediaFileInfo(&info);
    ListStreams(m_demux.Context(), m_video.Index(), m_audio.Index(), &info);
    m_infoEx = info;
    *pInfo = info;
    return 0;
}

const SMediaFileInfo& CFileDecoderImpl::Info() {
    if (!m_info) {
        SMediaFileInfo info;
        // On failure an empty record is cached, so a reference can always be returned. That empty
        // record stays cached until Close.
        if (GetMediaFileInfo(&info) < 0) m_info.emplace();
    }
    return *m_info;
}

const SMediaFileInfoEx& CFileDecoderImpl::InfoEx() {
    if (!m_infoEx) {
        SMediaFileInfoEx info;
        if (GetMediaFileInfoEx(&info) < 0) m_infoEx.emplace();
    }
    return *m_infoEx;
}

// Choosing the video stream is not supported: this always returns -1.
int CFileDecoderImpl::SetVideoStream(int) { return -1; }

int CFileDecoderImpl::SetAudioStream(int iPos) {
    if (!m_demux.IsOpen()) return -1;
    const std::vector<int>& streams = InfoEx().vecAudioStreams;
    // iPos indexes the file's audio stream list. A value past its end returns -1 and changes
    // nothing.
    if (iPos >= static_cast<int>(streams.size())) return -1;
    // Asking again for the stream already open is a no-op.
    if (iPos >= 0 && streams[iPos] == m_audio.Index() && m_audio.IsOpen()) return 0;
    m_audio.Close();
    // A negative iPos leaves audio closed and succeeds.
    if (iPos < 0) return 0;
    if (m_audio.Open(m_demux.Context(), streams[iPos]) < 0) return -1;
    m_audioBlocks.EnsureBuffer();
    return 0;
}

int CFileDecoderImpl::SetOutputFormat(SVideoFormat* pVideo, SAudioFormat* pAudio, int iAspectMode) {
    if (!m_demux.IsOpen()) return -1;
    const SMediaFileInfo& info = Info();
    // Audio is set up only when the caller asks for a positive block size. It is done before
    // video, so a video failure leaves the audio setup already changed.
    if (m_audio.IsOpen() && pAudio && pAudio->nSamples > 0 &&
        m_audioBlocks.Setup(pAudio, info, m_audio.Context()->sample_fmt) < 0)
        return -1;
    if (m_video.IsOpen() && pVideo) {
        const AVCodecContext* ctx = m_video.Context();
        if (m_picture.Setup(pVideo, iAspectMode, info, ctx->pix_fmt,
                            ctx->color_range == AVCOL_RANGE_JPEG) < 0)
            return -1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Seeking
// ---------------------------------------------------------------------------

SReadPosition CFileDecoderImpl::ReadPosition() const {
    // Snapshot of where reading stands, used by the seek policy to decide whether a target can be
    // reached by decoding on.
    SReadPosition pos;
    pos.bAudioOn = m_audio.IsOpen() && m_audioBlocks.On();
    pos.dbAudioClock = m_audioBlocks.Clock();
    pos.audioTarget = m_audioBlocks.Target();
    pos.pVideo = m_video.IsOpen() ? m_demux.Stream(m_video.Index()) : nullptr;
    pos.lastPictureTime = m_target.LastTime();
    pos.videoTarget = m_target.Target();
    pos.bInputEnded = m_demux.Ended();
    pos.llStartPos = m_demux.StartPosition();
    return pos;
}

int CFileDecoderImpl::Seek(double dbSeconds) {
    if (!m_demux.IsOpen()) return -1;
    // Non-finite times are rejected. Finite ones are clamped to plus or minus 1e9 s, so later
    // arithmetic stays finite.
    if (!std::isfinite(dbSeconds)) return AVERROR(EINVAL);
    const double x = std::clamp(dbSeconds, -1e9, 1e9);

    // A target shortly ahead needs no demuxer seek. Example: at 10.0 s, a seek to 10.5 s that is
    // reachable only drops the audio before 10.5 s and aims the picture choice there.
    if (m_seek.CanReachForward(x, ReadPosition())) {
        // Decode on to x: the picture shown at x is delivered next.
        if (m_video.IsOpen()) m_target.AimForward(x);
        if (m_audio.IsOpen()) m_audioBlocks.DropBefore(x);
        m_target.SetClock(x);
        return 0;
    }

    m_seek.BeginSeek();
    if (m_subtitles) m_subtitles->BeforeSeek(m_demux, m_video.Index(), m_audio.Index(), x);
    // DemuxerSeek clears both targets through ResetReadState, so the targets are set only after it
    // returns.
    int ret = DemuxerSeek(x);
    // A failed seek is logged, but the targets and clocks still move to x, and the error is
    // returned.
    if (ret < 0) std::fprintf(stderr, "could not seek to position %0.3f\n", x);
    if (m_video.IsOpen()) m_target.SetTarget(x);
    if (m_audio.IsOpen()) m_audioBlocks.SetTarget(x);
    m_audioBlocks.SetClock(x);
    m_target.SetClock(x);

    // Subtitles follow the main file.
    if (m_subtitles) {
        const std::optional<int> r = m_subtitles->AfterSeek(x);
        // A subtitle result replaces the return value only when the main seek succeeded.
        if (r && ret >= 0) ret = *r;
    }
    return ret;
}

// Repositions the demuxer at or before dbPos and empties the decoders; the
// targets are the caller's.
int CFileDecoderImpl::DemuxerSeek(double dbPos, bool bFromStart) {
    // The order is: blocks are dropped, the input is repositioned (keyed on video when open, else
    // audio), the decoders are flushed, the resampler is reset, read state is cleared, and the
    // seek policy is told.
    m_audioBlocks.Discard();
    const int ret =
        bFromStart ? m_demux.SeekToStart()
                   : m_demux.SeekTo(dbPos, m_video.IsOpen() ? m_video.Index() : m_audio.Index());
    m_audio.Flush();
    m_video.Flush();
    m_audioBlocks.ResetResampler();
    ResetReadState();
    m_seek.DemuxerSought(dbPos, ret >= 0, bFromStart);
    return ret;
}

// The last seek landed past the target: go further back, same target.
void CFileDecoderImpl::Reseek() {
    // The targets are read before DemuxerSeek clears them; the audio target falls back to the
    // video one.
    const std::optional<double> videoTarget = m_target.Target();
    const std::optional<double> audioTarget = m_audioBlocks.Target();
    const double target = (m_video.IsOpen() ? videoTarget : audioTarget).value_or(0);
    const SReseek reseek = m_seek.TakeReseek(target);
    DemuxerSeek(reseek.dbPos, reseek.bFromStart);
    if (m_video.IsOpen()) m_target.SetTarget(target);
    if (m_audio.IsOpen()) m_audioBlocks.SetTarget(audioTarget.value_or(target));
}

bool CFileDecoderImpl::LandedLate(double dbFirstTime) {
    const bool bVideo = m_video.IsOpen();
    // The landing is judged against the video target when video is open, else the audio target.
    // With neither set, it is judged against 0.
    const double target = (bVideo ? m_target.Target() : m_audioBlocks.Target()).value_or(0);
    const AVStream* st = m_demux.Stream(bVideo ? m_video.Index() : m_audio.Index());
    return m_seek.LandedLate(dbFirstTime, target, st, m_demux.StartPosition(), m_demux.Context());
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

int CFileDecoderImpl::ReadFrame(void* pVideoBuffer, void* pAudioBuffer, SFrameInfo* pFrameInfo) {
    if (!pFrameInfo) return QB_E_POINTER;
    // The type is cleared before any return, so a failed call never reports a stale frame.
    pFrameInfo->iType = 0;
    if (!m_demux.IsOpen()) return -1;
    const bool bWantVideo = pVideoBuffer && m_video.IsOpen();
    const bool bWantAudio = pAudioBuffer && m_audio.IsOpen() && m_audioBlocks.On();
    int nErrors = 0;

    for (;;) {
        // A pending reseek comes first, before anything is delivered from the wrong position.
        if (m_seek.ReseekDue()) {
            Reseek();
            continue;
        }
        if (m_subtitles) m_subtitles->ReadAhead();
        // Audio that is already blocked is delivered before any video that is ready.
        if (bWantAudio && DeliverAudio(pAudioBuffer, pFrameInfo)) return 0;
        if (bWantVideo && ReceiveVideo(pVideoBuffer, pFrameInfo)) return 0;

        if (m_demux.Ended()) {
            if (const std::optional<int> r =
                    ReadAtEnd(bWantVideo, bWantAudio, pVideoBuffer, pFrameInfo))
                return *r;
            continue;
        }

        const int ret = m_demux.Read(m_packet.get());
        if (ret < 0) {
            // At the end of input, decoders that are not open count as drained, so the end path
            // waits only for open ones.
            if (m_demux.Ended()) {
                m_video.SetDrained(!m_video.IsOpen());
                m_audio.SetDrained(!m_audio.IsOpen());
                continue;
            }
            MediaDiagnostic("Read Packet Error! error code:%d. ReadErrorTime:%d\n", ret, nErrors);
            // Read errors are counted per call; ten that are not the end of input give up with -1.
            if (++nErrors >= kMaxReadErrors) return -1;
            continue;
        }
        const bool bDelivered =
            DispatchPacket(bWantVideo, bWantAudio, pVideoBuffer, pAudioBuffer, pFrameInfo);
        // Unreferenced whether or not a frame was delivered, so the next read starts with an empty
        // packet.
        av_packet_unref(m_packet.get());
        if (bDelivered) return 0;
    }
}

// After the last packet: the audio decoder is drained first, then the video
// decoder, one delivery attempt per round.
std::optional<int> CFileDecoderImpl::ReadAtEnd(bool bWantVideo, bool bWantAudio, void* pVideoBuffer,
                                               SFrameInfo* pInfo) {
    // Returning no value sends ReadFrame round its loop again.
    if (bWantAudio && !m_audio.Drained()) {
        DrainAudio();
        return std::nullopt;
    }
    if (!bWantVideo || m_video.Drained()) {
        // Nothing at all came after the seek: it landed past everything there was.
        const bool bChecked = m_video.IsOpen() ? (bWantVideo && m_target.Target())
                                               : (bWantAudio && m_audioBlocks.Target());
        // INFINITY stands for no frame at all after the seek, so any target counts as late and a
        // reseek is queued.
        if (m_seek.CheckingLanding() && bChecked && LandedLate(INFINITY)) return std::nullopt;
        if (bWantVideo) {
            // Sought past the last picture: that picture is the one on show.
            if (const AVFrame* pLast = m_target.TakeCandidateAtEnd()) {
                OutputVideo(pLast, *m_target.LastTime(), pVideoBuffer, pInfo);
                return 0;
            }
        }
        return QB_E_END_OF_STREAM;
    }
    // Sends end of stream to the decoder. Once it has been sent and no packet is held, the decoder
    // counts as drained.
    m_video.SendEnd();
    if (ReceiveVideo(pVideoBuffer, pInfo)) return 0;
    if (m_video.EndSent() && !m_video.Holding()) m_video.SetDrained(true);
    return std::nullopt;
}

bool CFileDecoderImpl::DispatchPacket(bool bWantVideo, bool bWantAudio, void* pVideoBuffer,
                                      void* pAudioBuffer, SFrameInfo* pInfo) {
    AVPacket* pPacket = m_packet.get();
    const int iStream = pPacket->stream_index;
    // Packets of a stream that is not wanted fall through to the subtitle check below.
    if (iStream == m_audio.Index() && bWantAudio) {
        m_audio.Decode(pPacket, [this](const AVFrame* f) { OnAudioFrame(f); });
        return DeliverAudio(pAudioBuffer, pInfo);
    }
    if (iStream == m_video.Index() && bWantVideo) {
        // dts is preferred over pts. The packet's time is given relative to the file's start
        // position.
        const int64_t ts = pPacket->dts != AV_NOPTS_VALUE ? pPacket->dts : pPacket->pts;
        if (ts != AV_NOPTS_VALUE)
            m_seek.NoteVideoPacket(StreamSeconds(ts, m_demux.Stream(iStream)) -
                                   m_demux.StartPosition());
        m_video.Send(pPacket);
        return ReceiveVideo(pVideoBuffer, pInfo);
    }
    if (m_subtitles && iStream == m_subtitles->StreamIndex()) {
        m_subtitles->Decode(pPacket, m_demux.Stream(iStream), m_demux.StartPosition());
    } else if (iStream == m_video.Index()) {
        // A video packet skipped because no video buffer was given is reported, since the decoder
        // never sees that picture.
        m_seek.NoteVideoPacketDropped();  // the decoder misses this picture
    }
    return false;
}

bool CFileDecoderImpl::DeliverAudio(void* pAudioBuffer, SFrameInfo* pInfo) {
    if (!m_audio.IsOpen() || m_seek.ReseekDue()) return false;
    // The final flag is true only once the input has ended and the audio decoder is drained.
    return m_audioBlocks.Deliver(pAudioBuffer, pInfo, m_demux.Ended() && m_audio.Drained());
}

void CFileDecoderImpl::OnAudioFrame(const AVFrame* f) {
    if (m_seek.ReseekDue()) return;
    // Falls back to the decoder's rate when the frame carries none.
    const int rate = f->sample_rate > 0 ? f->sample_rate : m_audio.Context()->sample_rate;
    if (!m_audioBlocks.Accepts(f, rate)) return;
    const AVStream* st = m_demux.Stream(m_audio.Index());
    const bool bHasTime = f->best_effort_timestamp != AV_NOPTS_VALUE && st->time_base.den != 0;
    // Times are relative to the file's start position. Frames without a timestamp get 0 and are
    // appended as untimed.
    const double ft =
        bHasTime ? StreamSeconds(f->best_effort_timestamp, st) - m_demux.StartPosition() : 0;
    if (!m_video.IsOpen()) {
        // Without video the first samples after a seek tell where it landed.
        if (m_seek.CheckingLanding() && m_audioBlocks.Target() && bHasTime &&
            LandedLate(ft - 1.0 / rate))
            return;
        // The landing check ends with the first accepted frame that did not land late.
        m_seek.StopLandingCheck();
    }
    m_audioBlocks.Append(f, rate, bHasTime, ft);
}

void CFileDecoderImpl::DrainAudio() {
    if (m_audio.IsOpen() && m_audioBlocks.On()) {
        // A null packet flushes the decoder, so its last frames reach OnAudioFrame before the tail
        // is drained.
        m_audio.Decode(nullptr, [this](const AVFrame* f) { OnAudioFrame(f); });
        m_audioBlocks.DrainTail();
    }
    // Marked drained even when audio is off, so ReadAtEnd moves on to video.
    m_audio.SetDrained(true);
}

// Takes pictures from the video decoder until one is delivered or none is
// ready; a packet refused earlier is sent again first.
bool CFileDecoderImpl::ReceiveVideo(void* pVideoBuffer, SFrameInfo* pInfo) {
    if (!m_video.IsOpen()) return false;
    AVFrame* pFrame = m_video.Frame();
    // A frame kept from an earlier call is handled before the decoder is asked for a new one.
    if (m_target.TakePending(pFrame) && HandleVideoFrame(pFrame, pVideoBuffer, pInfo)) return true;
    // Every round takes a picture from the decoder, so this ends; the bound
    // only guards against a decoder that keeps refusing and giving.
    for (int rounds = 0; rounds < 100000; ++rounds) {
        const int r = m_video.Receive();
        // End of decoder output marks video as drained.
        if (r == AVERROR_EOF) {
            m_video.SetDrained(true);
            return false;
        }
        if (r < 0) return false;
        if (HandleVideoFrame(pFrame, pVideoBuffer, pInfo)) return true;
        if (m_seek.ReseekDue()) return false;
    }
    // After the bound is reached, any packet the decoder refused is dropped.
    m_video.DropHeld();
    return false;
}

double CFileDecoderImpl::FrameDuration(const AVFrame* pFrame) const {
    const AVStream* st = m_demux.Stream(m_video.Index());
    // The packet duration is used first, when the time base is usable.
    if (pFrame->pkt_duration > 0 && st->time_base.num > 0 && st->time_base.den > 0)
        return StreamSeconds(pFrame->pkt_duration, st);
    AVRational fr = m_video.Context()->framerate;
    if (!ValidRational(fr)) fr = st->avg_frame_rate;
    if (!ValidRational(fr)) fr = st->r_frame_rate;
    if (!ValidRational(fr)) return 0;
    // Each repeat_pict adds half a frame: at 25 fps, repeat_pict 1 gives 0.04 * 1.5 = 0.06 s. The
    // result is 0 when no rate is valid.
    return static_cast<double>(fr.den) / fr.num * (1.0 + pFrame->repeat_pict / 2.0);
}

// Decides what a decoded picture is: passed over before a seek target, kept
// as the target's candidate, or delivered. True when delivered.
bool CFileDecoderImpl::HandleVideoFrame(AVFrame* pFrame, void* pVideoBuffer, SFrameInfo* pInfo) {
    if (m_seek.ReseekDue()) return false;
    const AVStream* st = m_demux.Stream(m_video.Index());
    // An untimed picture takes the current clock as its time.
    double ft = m_target.Clock();
    if (pFrame->best_effort_timestamp != AV_NOPTS_VALUE && st->time_base.den != 0)
        ft = StreamSeconds(pFrame->best_effort_timestamp, st) - m_demux.StartPosition();
    const double dur = FrameDuration(pFrame);

    // The landing is checked only while no candidate is held for the target; a late landing drops
    // this picture and waits for the reseek.
    if (m_seek.CheckingLanding() && m_target.Target() && !m_target.HasCandidate() && LandedLate(ft))
        return false;
    m_seek.StopLandingCheck();
    switch (m_target.Offer(pFrame, ft, dur)) {
    case TargetPicture::Choice::Keep:
        return false;
    // The held candidate is output instead of this picture, under the candidate's time.
    case TargetPicture::Choice::DeliverLast:
        OutputVideo(m_target.Last(), *m_target.LastTime(), pVideoBuffer, pInfo);
        return true;
    case TargetPicture::Choice::DeliverThis:
        break;
    }
    OutputVideo(pFrame, ft, pVideoBuffer, pInfo);
    // The target records the delivered picture, its time and its duration.
    m_target.Delivered(pFrame, ft, dur);
    return true;
}

void CFileDecoderImpl::OutputVideo(const AVFrame* pFrame, double dbTime, void* pVideoBuffer,
                                   SFrameInfo* pInfo) {
    uint8_t* planes[4];
    // Write also hands back the converted picture's planes, so subtitles can be drawn onto them.
    m_picture.Write(pFrame, dbTime, pVideoBuffer, pInfo, planes);
    // Subtitles are drawn only when picture output is on.
    if (m_picture.On()) ShowSubtitles(planes, dbTime, pFrame);
}

// ---------------------------------------------------------------------------
// Subtitles
// ---------------------------------------------------------------------------

int CFileDecoderImpl::SetSubtitleCodePage(const char* szCodePage) {
    // A null code page clears the setting.
    m_codePage = szCodePage ? std::optional<std::string>(szCodePage) : std::nullopt;
    return 0;
}

int CFileDecoderImpl::SetSubtitleFont(const SSubtitleFont& font) {
    // Only the font's name is used.
    m_libass.SetFontName(font.strFontName);
    return 0;
}

int CFileDecoderImpl::SetSubtitleStream(int iPos, const char* szPath) {
    if (!m_demux.IsOpen()) return -1;
    // Makes sure the stream lists are described and cached before a position is looked up.
    InfoEx();
    // The current source forgets what it has decoded before the choice changes.
    if (m_subtitles) m_subtitles->Forget();
    // A path takes precedence over iPos.
    const int ret = szPath ? SelectOuterSubtitle(szPath) : SelectEmbeddedSubtitle(iPos);
    // Chosen new or again, the source has nothing decoded yet.
    if (ret == 0 && m_subtitles) m_subtitles->CatchUp(m_demux, ShowPosition());
    MediaDiagnostic("SetSubtitleStreams ret:%d SubtitleType:%d subtitle_index:%d\n", ret,
                    SubtitleKind(), SubtitleStreamIndex());
    return ret;
}

// The time of the next picture a read delivers: a seek's target, or the
// last picture (a step on may show it again), or the next one expected.
double CFileDecoderImpl::ShowPosition() const {
    // The target wins. Without one, the last picture's time is used, and without that, the clock.
    if (m_target.Target()) return *m_target.Target();
    return m_target.LastTime().value_or(m_target.Clock());
}

int CFileDecoderImpl::SelectEmbeddedSubtitle(int iPos) {
    // One source at a time: an outer file stops feeding pictures.
    if (m_subtitles && m_subtitles->Kind() != 1) CloseSubtitleSource(true);
    const std::vector<int>& streams = InfoEx().vecSubtitleStreams;
    // An out-of-range position closes the source and fails; a negative one closes it and succeeds.
    if (iPos >= static_cast<int>(streams.size())) {
        CloseSubtitleSource(true);
        return -1;
    }
    // The embedded stream already open is kept.
    if (iPos >= 0 && m_subtitles && streams[iPos] == m_subtitles->StreamIndex()) return 0;
    CloseSubtitleSource(true);
    if (iPos < 0) return 0;
    auto source = std::make_unique<EmbeddedSubtitles>(m_libass);
    // If opening fails, no subtitle source remains, since the old one was closed above.
    if (source->Open(m_demux.Context(), streams[iPos]) < 0) return -1;
    m_subtitles = std::move(source);
    MediaDiagnostic("Open Inner %d Stream\n", streams[iPos]);
    return 0;
}

int CFileDecoderImpl::SelectOuterSubtitle(const char* szPath) {
    // Kinds 2 and 3 with the same path are kept as they are.
    if (m_subtitles && (m_subtitles->Kind() == 2 || m_subtitles->Kind() == 3) &&
        m_subtitles->Path() == szPath)
        return 0;
    CloseSubtitleSource(true);
    // An ASS/SSA script keeps its styles only when libass reads it whole: FFmpeg
    // opens one too, but hands on its dialogue lines alone.
    std::unique_ptr<OuterFileSubtitles> outer;
    const int r = OuterFileSubtitles::Open(szPath, false, m_libass, &outer);
    // A result of 1 hands the file to libass whole first. Only if that fails is it opened again
    // with the second argument true.
    if (r == 1) {
        if (OpenAssScript(szPath) == 0) return 0;
        OuterFileSubtitles::Open(szPath, true, m_libass, &outer);
    }
    if (outer) {
        m_subtitles = std::move(outer);
        return 0;
    }
    // When no outer source came out, libass reading the file as a script is the last try.
    return OpenAssScript(szPath);
}

int CFileDecoderImpl::OpenAssScript(const char* szPath) {
    auto source = std::make_unique<AssScriptSubtitles>(m_libass);
    // The script is sized to the current output picture.
    if (source->Open(szPath, m_picture.Format().iWidth, m_picture.Format().iHeight) < 0) return -1;
    m_subtitles = std::move(source);
    return 0;
}

void CFileDecoderImpl::CloseSubtitleSource(bool bReportInner) {
    if (!m_subtitles) return;
    // The kind and stream index are read before the source is destroyed, for the log lines below.
    const int iKind = m_subtitles->Kind();
    const int iStream = m_subtitles->StreamIndex();
    m_subtitles.reset();
    if (iKind == 1 && bReportInner) MediaDiagnostic("Colse Inner %d Stream\n", iStream);
    if (iKind == 2) MediaDiagnostic("Close Outer Stream\n");
}

void CFileDecoderImpl::ShowSubtitles(uint8_t* const planes[4], double t, const AVFrame* pFrame) {
    // Nothing is drawn without a first plane or with a non-positive output size.
    if (!m_subtitles || !planes[0]) return;
    const SVideoFormat& out = m_picture.Format();
    if (out.iWidth <= 0 || out.iHeight <= 0) return;
    // Subtitles are drawn on plane 0 only, using its line size.
    const SCanvas canvas{planes[0], out.iWidth, out.iHeight, out.iLineSize[0], out.enumColorFormat};
    m_subtitles->Show(canvas, t, pFrame, m_codePage ? m_codePage->c_str() : nullptr);
}

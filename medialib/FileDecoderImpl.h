// The media file decoder's implementation. Its libass side (set-up, the
// message printer and the parser that turns dialogue lines into track
// events) lives in FileDecoderImplASS.cpp.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

extern "C" {
#include <ass/ass.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "FileDecoder.h"

struct SwrContext;
class CVideoReScalerImpl;

// Bytes of each of the two audio buffers.
constexpr int kAudioBufferBytes = 3840000;
// libass track type of tracks built from dialogue lines.
constexpr int kDialogueTrackType = 10;

// A decoded subtitle waiting to be shown, or on show.
struct SubPicture {
    SubPicture() = default;
    SubPicture(const SubPicture&) = delete;
    SubPicture& operator=(const SubPicture&) = delete;
    ~SubPicture();
    double dbTime = 0;  // seconds on the decoder's clock; display times are relative to it
    AVSubtitle sub{};
    ASS_Track* pTrack = nullptr;  // built from its dialogue rectangles on first show
    double Start() const { return dbTime + sub.start_display_time / 1000.0; }
    double End() const { return dbTime + sub.end_display_time / 1000.0; }
};
typedef std::shared_ptr<SubPicture> SubPicturePtr;

// libass side -----------------------------------------------------------------

// Prints libass messages of levels 0 and 1 as "libass: ..." to the standard output.
void AssMessagePrinter(int iLevel, const char* szFormat, va_list args, void* pData);
// Reports a message of the dialogue parser through the printer.
void AssReport(int iLevel, const char* szFormat, ...);
// One line of an events section: "Format: ..." or "Dialogue: ...". Returns 0.
int AssProcessEventLine(ASS_Track* pTrack, const char* szLine);
// The text recoded to UTF-8 from the code page (not null), as a malloc'ed
// string; null on failure.
char* AssRecodeToUtf8(ASS_Library* pLibrary, const char* pText, size_t nLength, const char* szCodePage);
// The code page told by the first four bytes of a file (missing bytes read
// as 0x7F), or null for UTF-8 and plain texts.
const char* AssCodePageFromBom(const unsigned char bytes[4]);
// A new empty track of type 10 with the libass library, or null.
ASS_Track* AssNewDialogueTrack(ASS_Library* pLibrary);

// ---------------------------------------------------------------------------

class CFileDecoderImpl : public CFileDecoder {
public:
    CFileDecoderImpl();
    ~CFileDecoderImpl() override;

    int Open(const char* szPath, const IFOInfo* pTitleOptions) override;
    int GetMediaFileInfo(SMediaFileInfo* pInfo) override;
    int GetMediaFileInfoEx(SMediaFileInfoEx* pInfo) override;
    int SetVideoStream(int iPos) override;
    int SetAudioStream(int iPos) override;
    int SetSubtitleStream(int iPos, const char* szPath) override;
    int SetSubtitleCodePage(const char* szCodePage) override;
    int SetSubtitleFont(const SSubtitleFont& font) override;
    int SetOutputFormat(SVideoFormat* pVideo, SAudioFormat* pAudio, int iAspectMode) override;
    int Seek(double dbSeconds) override;
    int ReadFrame(void* pVideoBuffer, void* pAudioBuffer, SFrameInfo* pFrameInfo) override;
    int Close() override;

    // libass set-up (once, on first need) and take-down.
    int SetupAss();
    void TakeDownAss();

    // State a test may look at.
    int SubtitleKind() const { return m_iSubtitleKind; }
    int SubtitleStreamIndex() const { return m_iSubtitleStream; }
    size_t QueuedSubtitles() const { return m_queue.size(); }
    int64_t StartPosition() const { return m_llStartPos; }
    bool Resampling() const { return m_bResampling; }
    // Demuxer seeks done since Open.
    int DemuxerSeeks() const { return m_nDemuxerSeeks; }

private:
    // Opening and closing
    int OpenStreamCodec(int iStream, AVFormatContext* pFormat, AVCodecContext** ppCtx);
    static void CloseCodec(AVCodecContext** ppCtx);
    void ResetReadState();

    // Output set-up
    int SetupAudioOutput(SAudioFormat* pAudio);
    int SetupVideoOutput(SVideoFormat* pVideo, int iAspectMode);
    double SourceAspect() const;
    int SourceColorFormat() const;
    int ConfigureResampler(const AVChannelLayout* pInLayout, int iInFormat, int iInRate);

    // Audio path
    int AudioSampleBytes() const;
    int AudioCapacity() const;
    bool DeliverAudio(void* pAudioBuffer, SFrameInfo* pInfo);
    void DecodeAudioPacket(const AVPacket* pPacket);
    void ReceiveAudioFrames();
    void AppendAudioFrame(AVFrame* pFrame);
    void DrainAudio();
    void DropAudioBefore(double dbTarget);

    // Video path
    bool ReceiveVideo(void* pVideoBuffer, SFrameInfo* pInfo);
    bool HandleVideoFrame(AVFrame* pFrame, void* pVideoBuffer, SFrameInfo* pInfo);
    void OutputVideo(AVFrame* pFrame, double dbTime, void* pVideoBuffer, SFrameInfo* pInfo);
    // Takes the picture (ft .. ft + dur) as the last decoded one; the clock moves past it.
    void KeepLastVideo(AVFrame* pFrame, double ft, double dur, bool bDelivered);
    double FrameDuration(const AVFrame* pFrame) const;
    double StreamSeconds(int64_t ts, const AVStream* st) const;
    bool CanReachForward(double x) const;
    int DemuxerSeek(double dbPos, bool bToStart = false);
    bool LandedLate(double dbFirstTime);

    // Subtitles
    void DropSubtitlePictures();
    void RestoreSubtitlePictures(double t);
    void PrerollSubtitles(double t);
    void QueueSubtitlePicture(const SubPicturePtr& p);
    void DecodeSubtitlePacket(AVCodecContext* pCtx, const AVPacket* pPacket, const AVStream* st, double dbOffset);
    void ReadOuterSubtitles();
    int SelectEmbeddedSubtitle(int iPos);
    int SelectOuterSubtitle(const char* szPath);
    int OpenOuterFile(const char* szPath, bool bScripts);
    void CloseOuterFile();
    int OpenAssFile(const char* szPath);
    void CloseEmbeddedSubtitle(bool bReport = true);
    void ShowSubtitles(uint8_t* const planes[4], double t, const AVFrame* pFrame);
    void BlendBitmapRect(uint8_t* pPlane, const AVSubtitleRect* pRect);
    void BlendAssImages(uint8_t* pPlane, ASS_Image* pImages);
    ASS_Track* BuildDialogueTrack(SubPicture* p);

    // Input
    AVFormatContext* m_pFormat = nullptr;
    int64_t m_llStartPos = 0;  // whole seconds
    int m_iVideoStream = -1;
    int m_iAudioStream = -1;
    AVCodecContext* m_pVideoCtx = nullptr;
    int m_iGop = 0;  // key-frame distance of the video stream, measured at open
    AVCodecContext* m_pAudioCtx = nullptr;
    SMediaFileInfo m_info;
    bool m_bInfoFilled = false;
    SMediaFileInfoEx m_infoEx;
    bool m_bInfoExFilled = false;
    AVChannelLayout m_srcLayout{};

    // Output formats
    SVideoFormat m_videoOut{};
    bool m_bVideoOutput = false;
    int m_iAspectMode = AM_STRETCH;
    CVideoReScalerImpl* m_pRescaler = nullptr;
    SAudioFormat m_audioOut{};
    SwrContext* m_pSwr = nullptr;
    bool m_bResampling = false;
    AVChannelLayout m_swrInLayout{};
    int m_iSwrInFormat = -1;
    int m_iSwrInRate = 0;

    // Audio accumulation, in the output format (planar formats: one region per channel)
    uint8_t* m_pAudioBuf = nullptr;
    int m_nAudioCount = 0;  // samples per channel
    double m_dbAudioClock = 0;
    double m_dbVideoClock = 0;

    // Reading
    bool m_bInputEnded = false;
    bool m_bVideoDrained = false;
    bool m_bAudioDrained = false;
    bool m_bVideoFlushSent = false;
    AVPacket* m_pPacket = nullptr;
    AVPacket* m_pHeldVideoPacket = nullptr;  // refused with EAGAIN, sent again
    bool m_bVideoPacketHeld = false;
    AVFrame* m_pFrame = nullptr;
    AVFrame* m_pAudioFrame = nullptr;
    AVFrame* m_pLastVideo = nullptr;  // the last decoded picture, delivered or passed over
    bool m_bHaveLastVideo = false;
    bool m_bLastDelivered = false;
    AVFrame* m_pPendingVideo = nullptr;  // decoded after a seek's picture, delivered next
    bool m_bHavePendingVideo = false;
    // What the rescaler was last set up from.
    int m_iScalerFrameW = 0, m_iScalerFrameH = 0, m_iScalerFrameFmt = -1;
    bool m_bScalerFullRange = false;
    double m_dbRequestedAspect = 0;
    double m_dbLastVideoTime = 0;
    double m_dbLastVideoEnd = 0;
    bool m_bVideoTargetPending = false;
    double m_dbVideoTarget = 0;
    bool m_bAudioTargetPending = false;
    double m_dbAudioTarget = 0;
    double m_dbVideoFrontier = 0;  // latest video packet given to the decoder, seconds
    bool m_bVideoFrontierKnown = false;
    bool m_bVideoContinuous = true;  // no video packet dropped since the last demuxer seek
    int m_nDemuxerSeeks = 0;
    // The first picture (or, without video, audio) after a demuxer seek is
    // checked: one later than the target means the seek landed past it.
    bool m_bCheckLanding = false;
    bool m_bReseekNeeded = false;
    double m_dbLastSeekPos = 0;
    double m_dbLandingBackoff = 1.0;
    bool m_bStartTried = false;    // the last resort: from the file's first byte
    bool m_bReseekToStart = false;

    // Subtitles
    int m_iSubtitleKind = 0;  // 0 none, 1 embedded, 2 outer media file, 3 ASS/SSA file
    int m_iSubtitleStream = -1;
    AVCodecContext* m_pSubtitleCtx = nullptr;
    bool m_bSubtitlesEnabled = true;
    AVFormatContext* m_pOuterFormat = nullptr;
    AVCodecContext* m_pOuterCtx = nullptr;
    int m_iOuterStream = -1;
    std::string m_strOuterPath;
    bool m_bOuterEnded = false;
    std::deque<SubPicturePtr> m_queue;  // in order of their start
    SubPicturePtr m_pCurrentSub;
    // Pictures decoded from the current source, so that a seek back into one
    // shows it although its packet lies before the place the demuxer lands on.
    std::deque<SubPicturePtr> m_history;
    ASS_Track* m_pAssTrack = nullptr;  // the ASS/SSA file's track (kind 3)
    char* m_szCodePage = nullptr;
    std::string m_strFontName;
    int m_iFontSize = 0;
    ASS_Library* m_pAssLibrary = nullptr;
    ASS_Renderer* m_pAssRenderer = nullptr;
    bool m_bAssSetup = false;
    int m_iAssFrameW = 0;
    int m_iAssFrameH = 0;
};

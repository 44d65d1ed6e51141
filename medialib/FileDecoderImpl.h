// The media file decoder's implementation: the public operations over the
// parts that each own one job (medialib/decoder/): the input, one decoder
// per stream, the audio blocker, the picture output with the choice of the
// picture for a seek target, the seek policy and the subtitle source. The
// dialogue-line parser of its libass side is FileDecoderImplASS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "FileDecoder.h"
#include "FileDecoderImplASS.h"
#include "decoder/audio/AudioBlocker.h"
#include "decoder/decode/StreamDecoder.h"
#include "decoder/demux/Demuxer.h"
#include "decoder/picture/PictureOutput.h"
#include "decoder/picture/TargetPicture.h"
#include "decoder/seek/SeekPolicy.h"
#include "decoder/subtitle/LibassRenderer.h"
#include "decoder/subtitle/SubtitleSource.h"

// Runs on its caller's thread, one call at a time; no lock of its own.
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

    // State a test may look at.
    int SubtitleKind() const { return m_subtitles ? m_subtitles->Kind() : 0; }
    int SubtitleStreamIndex() const { return m_subtitles ? m_subtitles->StreamIndex() : -1; }
    size_t QueuedSubtitles() const { return m_subtitles ? m_subtitles->Queued() : 0; }
    int64_t StartPosition() const { return m_demux.StartPosition(); }
    bool Resampling() const { return m_audioBlocks.Resampling(); }
    // Demuxer seeks done since Open.
    int DemuxerSeeks() const { return m_seek.DemuxerSeeks(); }

private:
    // The descriptions, filled on first need (the file is open).
    const SMediaFileInfo& Info();
    const SMediaFileInfoEx& InfoEx();
    void ResetReadState();

    // Reading
    // At the end of the input: a result to return, or none to read on.
    std::optional<int> ReadAtEnd(bool bWantVideo, bool bWantAudio, void* pVideoBuffer,
                                 SFrameInfo* pInfo);
    bool DispatchPacket(bool bWantVideo, bool bWantAudio, void* pVideoBuffer, void* pAudioBuffer,
                        SFrameInfo* pInfo);
    bool DeliverAudio(void* pAudioBuffer, SFrameInfo* pInfo);
    void OnAudioFrame(const AVFrame* pFrame);
    void DrainAudio();
    bool ReceiveVideo(void* pVideoBuffer, SFrameInfo* pInfo);
    bool HandleVideoFrame(AVFrame* pFrame, void* pVideoBuffer, SFrameInfo* pInfo);
    void OutputVideo(const AVFrame* pFrame, double dbTime, void* pVideoBuffer, SFrameInfo* pInfo);
    double FrameDuration(const AVFrame* pFrame) const;

    // Seeking
    filedecoder::SReadPosition ReadPosition() const;
    int DemuxerSeek(double dbPos, bool bFromStart = false);
    void Reseek();
    bool LandedLate(double dbFirstTime);

    // Subtitles
    int SelectEmbeddedSubtitle(int iPos);
    int SelectOuterSubtitle(const char* szPath);
    int OpenAssScript(const char* szPath);
    void CloseSubtitleSource(bool bReportInner);
    double ShowPosition() const;
    void ShowSubtitles(uint8_t* const planes[4], double t, const AVFrame* pFrame);

    filedecoder::Demuxer m_demux;
    filedecoder::StreamDecoder m_video;
    filedecoder::StreamDecoder m_audio;
    int m_iGop = 0;  // key-frame distance of the video stream, measured at open
    std::optional<SMediaFileInfo> m_info;
    std::optional<SMediaFileInfoEx> m_infoEx;
    qbav::PacketPtr m_packet;

    filedecoder::AudioBlocker m_audioBlocks;
    filedecoder::PictureOutput m_picture;
    filedecoder::TargetPicture m_target;
    filedecoder::SeekPolicy m_seek;

    filedecoder::LibassRenderer m_libass;
    std::unique_ptr<filedecoder::SubtitleSource> m_subtitles;  // null: subtitles off
    std::optional<std::string> m_codePage;
};

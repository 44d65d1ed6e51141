// The decoder's audio output: decoded samples converted to the output format
// and gathered in one buffer so that every block handed out has the
// requested number of samples, with the clock of the first sample waiting
// and the seek target before which samples are dropped.
#pragma once

#include <optional>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "LibavOwners.h"
#include "MediaFormat.h"
#include "decoder/audio/Resampler.h"

namespace filedecoder {

// Bytes of the accumulation buffer.
constexpr int kAudioBufferBytes = 3840000;

class AudioBlocker {
public:
    AudioBlocker() = default;
    AudioBlocker(const AudioBlocker&) = delete;
    AudioBlocker& operator=(const AudioBlocker&) = delete;
    ~AudioBlocker() { av_channel_layout_uninit(&m_srcLayout); }

    // The accumulation buffer, made once an audio stream is open; true
    // when it was made now (nothing is accumulated then).
    bool EnsureBuffer();
    // Frees everything and turns the output off.
    void Close();

    // The source's channel layout, taken when the file is described.
    void SetSourceLayout(const AVChannelLayout& layout);
    // The output block format (zero rate and channels become the source's in
    // the caller's record), with a resampler when it differs from the
    // source. 0, or -1.
    int Setup(SAudioFormat* pAudio, const SMediaFileInfo& source, int iCodecSampleFormat);
    bool On() const { return m_out.nSamples > 0; }
    bool Resampling() const { return m_bResampling; }
    int OutputRate() const { return m_out.nSamplesPerSec; }

    // Takes a decoded frame; false when it is not for the output at all.
    bool Accepts(const AVFrame* pFrame, int iRate) const;
    // Appends a frame (time ft when bHasTime), dropping what lies before
    // the seek target.
    void Append(const AVFrame* pFrame, int iRate, bool bHasTime, double ft);
    // The resampler's tail, at the end of the stream.
    void DrainTail();
    // One block into pBuffer; at the end also a shorter last one. True when
    // a block was delivered.
    bool Deliver(void* pBuffer, SFrameInfo* pInfo, bool bAtEnd);

    // Drops everything accumulated.
    void Discard() { m_nCount = 0; }
    // Drops what lies before dbTarget (a seek decoded forward).
    void DropBefore(double dbTarget);
    void ResetResampler() { m_resampler.Reset(); }

    double Clock() const { return m_dbClock; }
    void SetClock(double t) { m_dbClock = t; }
    const std::optional<double>& Target() const { return m_target; }
    void SetTarget(std::optional<double> t) { m_target = t; }

private:
    int SampleBytes() const;
    // Samples per channel the buffer holds.
    int Capacity() const;
    int OutputBytesPerSample() const;
    bool OutputPlanar() const;
    // Where the next samples go: one pointer per plane.
    void WritePointers(uint8_t** ppOut) const;
    // Removes the first n samples.
    void Consume(int n, uint8_t* pCopyTo);

    qbav::BytesPtr m_buf;  // output-format samples; planar formats: one region per channel
    int m_nCount = 0;      // samples per channel
    SAudioFormat m_out{};
    double m_dbClock = 0;  // time of the first sample in the buffer, or the last seek target
    std::optional<double> m_target;  // samples before it are not delivered
    bool m_bResampling = false;
    Resampler m_resampler;
    AVChannelLayout m_srcLayout{};
};

}  // namespace filedecoder

// Gathering decoded audio into fixed-size blocks of the output format.
#include "decoder/audio/AudioBlocker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

namespace filedecoder {

namespace {

// Negative values are not sample formats, so they count as interleaved and never reach
// av_sample_fmt_is_planar.
bool IsPlanar(int iSampleFormat) {
    return iSampleFormat >= 0 &&
           av_sample_fmt_is_planar(static_cast<AVSampleFormat>(iSampleFormat));
}

}  // namespace

// Allocates only when no buffer exists; an existing buffer and its count are kept and false is
// returned. If the allocation fails, m_buf stays null and true is still returned, so callers check
// m_buf.
bool AudioBlocker::EnsureBuffer() {
    if (m_buf) return false;
    m_buf.reset(static_cast<uint8_t*>(av_mallocz(kAudioBufferBytes)));
    m_nCount = 0;
    return true;
}

// Clearing m_out zeroes nSamples. On() then turns false, and Accepts and Deliver refuse everything
// until Setup runs again.
void AudioBlocker::Close() {
    m_buf.reset();
    m_nCount = 0;
    m_out = SAudioFormat{};
    m_resampler.Free();
    m_bResampling = false;
    m_target.reset();
    av_channel_layout_uninit(&m_srcLayout);
}

void AudioBlocker::SetSourceLayout(const AVChannelLayout& layout) {
    av_channel_layout_uninit(&m_srcLayout);
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC ||
        av_channel_layout_copy(&m_srcLayout, &layout) < 0)
        av_channel_layout_default(&m_srcLayout, layout.nb_channels);
}

int AudioBlocker::Setup(SAudioFormat* pAudio, const SMediaFileInfo& source,
                        int iCodecSampleFormat) {
    // Zero rate or channels are filled in in the caller's record, so the caller sees the format
    // actually used.
    if (pAudio->nChannels == 0) pAudio->nChannels = source.iChannel;
    if (pAudio->nSamplesPerSec == 0) pAudio->nSamplesPerSec = source.iSamplesPerSec;
    const int iFormat = SampleFormatToAV(pAudio->enumSampleFormat);
    if (pAudio->nChannels <= 0 || pAudio->nChannels > 64 || pAudio->nSamplesPerSec <= 0 ||
        iFormat < 0)
        return -1;
    // A block must fit in the accumulation buffer.
    const int64_t blockBytes = static_cast<int64_t>(pAudio->nSamples) * pAudio->nChannels *
                               av_get_bytes_per_sample(static_cast<AVSampleFormat>(iFormat));
    // Example: 1024 samples × 2 channels × 4-byte samples is 8192 bytes, well under the
    // 3840000-byte buffer. A request that is too large fails before m_out is touched.
    if (blockBytes > kAudioBufferBytes) return -1;

    // This is a byte comparison of the whole record. Any changed field drops the accumulated
    // samples, since they are in the old format.
    const bool bChanged = std::memcmp(&m_out, pAudio, sizeof(SAudioFormat)) != 0;
    if (bChanged) m_nCount = 0;
    m_out = *pAudio;
    EnsureBuffer();
    if (!m_buf) return -1;

    // When the file record gives no format (negative), the codec's sample format is used instead.
    const int iSourceFormat =
        source.enumSampleFormat >= 0 ? source.enumSampleFormat : iCodecSampleFormat;
    if (m_out.nChannels != source.iChannel || m_out.nSamplesPerSec != source.iSamplesPerSec ||
        m_out.enumSampleFormat != source.enumSampleFormat) {
        // If the output is unchanged and the resampler is live, it is kept as it is, so its
        // buffered samples and m_nCount survive a repeated Setup.
        if (!bChanged && m_bResampling && m_resampler.Ready())
            return 0;  // set up like this already
        m_nCount = 0;
        // When the decoder hands back layout information, it is checked here: an unspecified
        // channel order, or a copy that fails, falls back to the default layout for the same
        // channel count.
        if (m_resampler.Configure(&m_srcLayout, iSourceFormat, source.iSamplesPerSec, m_out) < 0) {
            m_bResampling = false;
            // Zeroing nSamples turns On() false, so the output stays off after a failed setup.
            m_out.nSamples = 0;
            return -1;
        }
        m_bResampling = true;
    } else {
        // The formats match, so the resampler is freed and Append copies frames directly.
        m_resampler.Free();
        m_bResampling = false;
    }
    return 0;
}

int AudioBlocker::OutputBytesPerSample() const {
    return av_get_bytes_per_sample(
        static_cast<AVSampleFormat>(SampleFormatToAV(m_out.enumSampleFormat)));
}

bool AudioBlocker::OutputPlanar() const { return IsPlanar(m_out.enumSampleFormat); }

int AudioBlocker::SampleBytes() const {
    int iFormat = SampleFormatToAV(m_out.enumSampleFormat);
    if (iFormat < 0 || m_out.nChannels <= 0) return 0;
    return av_get_bytes_per_sample(static_cast<AVSampleFormat>(iFormat)) * m_out.nChannels;
}

// Example: stereo 16-bit output takes 4 bytes per sample across channels, so 3840000 / 4 = 960000
// samples per channel.
int AudioBlocker::Capacity() const {
    int n = SampleBytes();
    return n > 0 ? kAudioBufferBytes / n : 0;
}

// Planar output keeps each channel in its own region of Capacity() samples. For stereo 4-byte
// samples, channel 1 starts at 480000 × 4 = 1920000 bytes, plus m_nCount samples. Interleaved
// output has a single pointer at m_nCount × bytes × channels. The caller's array needs one slot
// per channel when the output is planar.
void AudioBlocker::WritePointers(uint8_t** ppOut) const {
    const int bps = OutputBytesPerSample();
    if (OutputPlanar()) {
        const int cap = Capacity();
        for (int c = 0; c < m_out.nChannels; ++c)
            ppOut[c] = m_buf.get() + (static_cast<int64_t>(c) * cap + m_nCount) * bps;
    } else {
        ppOut[0] = m_buf.get() + static_cast<int64_t>(m_nCount) * bps * m_out.nChannels;
    }
}

// n must not exceed m_nCount; Deliver and DropBefore keep to this. When pCopyTo is set, the first
// n samples are copied out, with planar channels placed back to back at n samples each. The rest
// then slides to the front.
void AudioBlocker::Consume(int n, uint8_t* pCopyTo) {
    const int bps = OutputBytesPerSample();
    const int ch = m_out.nChannels;
    const int remain = m_nCount - n;
    if (OutputPlanar()) {
        const int cap = Capacity();
        for (int c = 0; c < ch; ++c) {
            uint8_t* plane = m_buf.get() + static_cast<int64_t>(c) * cap * bps;
            if (pCopyTo)
                std::memcpy(pCopyTo + static_cast<int64_t>(c) * n * bps, plane,
                            static_cast<size_t>(n) * bps);
            std::memmove(plane, plane + static_cast<int64_t>(n) * bps,
                         static_cast<size_t>(remain) * bps);
        }
    } else {
        const size_t bytes = static_cast<size_t>(n) * bps * ch;
        if (pCopyTo) std::memcpy(pCopyTo, m_buf.get(), bytes);
        std::memmove(m_buf.get(), m_buf.get() + bytes, static_cast<size_t>(remain) * bps * ch);
    }
    m_nCount = remain;
}

// The frame's own format may differ from the output; only empty frames and an output that is not
// set up are refused here.
bool AudioBlocker::Accepts(const AVFrame* f, int iRate) const {
    return m_buf && m_out.nSamples > 0 && m_out.nSamplesPerSec > 0 && f->nb_samples > 0 &&
           iRate > 0 && f->ch_layout.nb_channels > 0 && f->extended_data;
}

void AudioBlocker::Append(const AVFrame* f, int rate, bool bHasTime, double ft) {
    const int inChannels = f->ch_layout.nb_channels;
    // After a seek, samples before the target are not delivered.
    int skip = 0;
    // A frame that ends before the target is dropped whole, and the target is kept for the next
    // frame. Example: with a target of 10.5 s, a frame at 10.0 s and 48000 Hz, 24000 samples are
    // skipped. A 1024-sample frame is then dropped, while a 30000-sample frame keeps its last 6000
    // samples and ft moves to 10.5. A frame without time, or one at or past the target, clears the
    // target.
    if (m_target) {
        if (bHasTime) {
            double d = *m_target - ft;
            if (d > 0) {
                int64_t s = std::llround(d * rate);
                if (s >= f->nb_samples) return;
                skip = static_cast<int>(s);
                ft += static_cast<double>(skip) / rate;
            }
        }
        m_target.reset();
    }
    const int nIn = f->nb_samples - skip;
    const int outRate = m_out.nSamplesPerSec;
    const bool bDirect =
        f->format == m_out.enumSampleFormat && rate == outRate && inChannels == m_out.nChannels;
    // The resampler is set up again only when the frame's format, rate or layout differs from what
    // it was set up for. If that fails, the frame is lost.
    if (!bDirect && !m_resampler.Matches(f, rate) &&
        m_resampler.Configure(&f->ch_layout, f->format, rate, m_out) < 0)
        return;
    const int64_t delay = (!bDirect && m_resampler.Ready()) ? m_resampler.Delay(outRate) : 0;
    // The clock is worked back from the frame's time, past the samples already buffered and those
    // still inside the resampler. Example: ft 2.0 s, 4800 samples buffered, no delay and 48000 Hz
    // give 1.9 s.
    if (bHasTime) m_dbClock = ft - static_cast<double>(m_nCount + delay) / outRate;

    const int room = Capacity() - m_nCount;
    const bool bOutPlanar = OutputPlanar();
    std::vector<uint8_t*> out(bOutPlanar ? m_out.nChannels : 1);
    WritePointers(out.data());

    const int inBps = av_get_bytes_per_sample(static_cast<AVSampleFormat>(f->format));
    const bool bInPlanar = IsPlanar(f->format);
    std::vector<const uint8_t*> in(bInPlanar ? inChannels : 1);
    for (size_t c = 0; c < in.size(); ++c) {
        // A missing plane drops the frame before anything is written.
        if (!f->extended_data[c]) return;
        in[c] =
            f->extended_data[c] + static_cast<int64_t>(skip) * inBps * (bInPlanar ? 1 : inChannels);
    }

    // The direct copy keeps only what fits and logs the rest as dropped; on the other path,
    // swr_convert is given only the room left.
    if (bDirect) {
        int n = std::min(nIn, room);
        if (n < nIn)
            av_log(nullptr, AV_LOG_WARNING, "audio buffer full: %d samples dropped\n", nIn - n);
        if (n <= 0) return;
        const int outBps = OutputBytesPerSample();
        for (size_t c = 0; c < out.size(); ++c)
            std::memcpy(out[c], in[c],
                        static_cast<size_t>(n) * outBps * (bOutPlanar ? 1 : m_out.nChannels));
        m_nCount += n;
    } else {
        int r = m_resampler.Convert(out.data(), room, in.data(), nIn);
        if (r > 0) m_nCount += r;
    }
}

// With null input, swr_convert flushes the samples it still holds. This repeats until it gives
// nothing more or the buffer is full.
void AudioBlocker::DrainTail() {
    if (!m_resampler.Ready() || !m_buf) return;
    std::vector<uint8_t*> out(OutputPlanar() ? m_out.nChannels : 1);
    for (;;) {
        int room = Capacity() - m_nCount;
        if (room <= 0) break;
        WritePointers(out.data());
        int r = m_resampler.Convert(out.data(), room, nullptr, 0);
        if (r <= 0) break;
        m_nCount += r;
    }
}

// Only full blocks are delivered, except at the end, where the shorter remainder also goes out.
// The clock moves on by the duration delivered: 1024 samples at 48000 Hz add about 0.0213 s.
bool AudioBlocker::Deliver(void* pBuffer, SFrameInfo* pInfo, bool bAtEnd) {
    if (!pBuffer || m_out.nSamples <= 0 || !m_buf) return false;
    if (m_nCount < m_out.nSamples && !bAtEnd) return false;
    const int n = std::min(m_nCount, m_out.nSamples);
    if (n <= 0) return false;
    Consume(n, static_cast<uint8_t*>(pBuffer));
    pInfo->iType = 2;
    pInfo->dbTime = m_dbClock;
    pInfo->sAudio.nSamples = n;
    pInfo->sAudio.nSamplesPerSec = m_out.nSamplesPerSec;
    pInfo->sAudio.nChannels = m_out.nChannels;
    pInfo->sAudio.enumSampleFormat = m_out.enumSampleFormat;
    m_dbClock += static_cast<double>(n) / m_out.nSamplesPerSec;
    return true;
}

// Example: with the clock at 5.0 s, a target of 5.1 s and 48000 Hz, 4800 samples are dropped. When
// that reaches or passes everything buffered, the buffer empties and the target is kept, so Append
// trims the frames still to come.
void AudioBlocker::DropBefore(double dbTarget) {
    m_target.reset();
    if (m_out.nSamples <= 0 || m_out.nSamplesPerSec <= 0) return;
    if (dbTarget <= m_dbClock) return;
    int64_t n = std::llround((dbTarget - m_dbClock) * m_out.nSamplesPerSec);
    if (n >= m_nCount) {
        m_nCount = 0;
        m_dbClock = dbTarget;
        m_target = dbTarget;
        return;
    }
    if (n <= 0) return;
    Consume(static_cast<int>(n), nullptr);
    m_dbClock += static_cast<double>(n) / m_out.nSamplesPerSec;
}

}  // namespace filedecoder

// The audio blocker's libswresample context with the input it was set up
// for, so that a change of the decoded format sets it up again.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "LibavOwners.h"
#include "MediaFormat.h"

namespace filedecoder {

class Resampler {
public:
    Resampler() = default;
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;
    ~Resampler() { Free(); }

    // From the input layout, sample format and rate into the output format;
    // -1 (with FFmpeg fatal-level messages) when it cannot be set up.
    int Configure(const AVChannelLayout* pInLayout, int iInFormat, int iInRate,
                  const SAudioFormat& out);
    void Free();
    bool Ready() const { return m_swr != nullptr; }
    // Set up for frames of this format, rate and layout already.
    bool Matches(const AVFrame* pFrame, int iRate) const;
    // Output samples it still holds.
    int64_t Delay(int iOutRate) const { return swr_get_delay(m_swr.get(), iOutRate); }
    int Convert(uint8_t** ppOut, int nRoom, const uint8_t** ppIn, int nIn) {
        return swr_convert(m_swr.get(), ppOut, nRoom, ppIn, nIn);
    }
    // Drops what it holds.
    void Reset() {
        if (m_swr) swr_init(m_swr.get());
    }

private:
    qbav::SwrPtr m_swr;
    AVChannelLayout m_inLayout{};
    int m_iInFormat = -1;
    int m_iInRate = 0;
};

}  // namespace filedecoder

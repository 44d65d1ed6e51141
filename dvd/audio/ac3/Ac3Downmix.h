// Stereo downmix of AC-3 programmes into signed 16-bit samples, with the
// optional low-pass filter on the surround signal.
#pragma once

#include <cstdint>

#include "audio/ac3/Ac3Types.h"

namespace ac3 {

// Second-order low-pass with unity gain at DC, its state kept across blocks.
class SurroundFilter {
public:
    void Reset() { m_x1 = m_x2 = m_y1 = m_y2 = 0.0; }
    double Step(double x) {
        const double y = 0.12531781 * (x + 2.0 * m_x1 + m_x2) + 0.77997062 * m_y1 - 0.28124186 * m_y2;
        m_x2 = m_x1;
        m_x1 = x;
        m_y2 = m_y1;
        m_y1 = y;
        return y;
    }

private:
    double m_x1 = 0.0, m_x2 = 0.0, m_y1 = 0.0, m_y2 = 0.0;
};

struct DownmixSettings {
    double gain = 3.0;          // the full-scale factor is gain x 32767
    bool surroundFilter = true;
};

// Full-scale sample to s16: truncated toward zero, saturated.
int16_t ToSample(double value);

// Mixes one block of channel samples (A/52 order, LFE at 5) into 256
// interleaved stereo frames at out.
void ac3_downmix(const Bsi& bsi, const DownmixSettings& settings, const double (*pcm)[kBins],
                 SurroundFilter& filter, int16_t* out);

}  // namespace ac3

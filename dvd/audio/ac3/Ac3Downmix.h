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
        const double y = Next(x, m_x1, m_x2, m_y1, m_y2);
        m_x2 = m_x1;
        m_x1 = x;
        m_y2 = m_y1;
        m_y1 = y;
        return y;
    }
    // Step over n inputs, the state held in registers meanwhile.
    void Run(const double* in, double* out, int n) {
        double x1 = m_x1, x2 = m_x2, y1 = m_y1, y2 = m_y2;
        for (int i = 0; i < n; ++i) {
            const double x = in[i];
            const double y = Next(x, x1, x2, y1, y2);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            out[i] = y;
        }
        m_x1 = x1;
        m_x2 = x2;
        m_y1 = y1;
        m_y2 = y2;
    }

private:
    // y = 0.12531781 (x + 2 x1 + x2) + 0.77997062 y1 - 0.28124186 y2, the
    // term of y1 added last: it is the only one that waits on the last output.
    static double Next(double x, double x1, double x2, double y1, double y2) {
        return (0.12531781 * (x + 2.0 * x1 + x2) - 0.28124186 * y2) + 0.77997062 * y1;
    }

    double m_x1 = 0.0, m_x2 = 0.0, m_y1 = 0.0, m_y2 = 0.0;
};

struct DownmixSettings {
    // The title options' default gain: it restores the level that the
    // downmix matrices take from each channel.
    static constexpr double kDefaultGain = 3.0;
    double gain = kDefaultGain;  // the full-scale factor is gain x 32767
    bool surroundFilter = true;
};

// The gain of one programme's path. The default gain lifts the layouts that
// mix nothing down (1+1, 1/0 and 2/0) no further than what brings a
// full-scale channel to full scale; any other gain applies as it is.
double PathGain(const DownmixSettings& settings, int acmod);

// Full-scale sample to s16: truncated toward zero, saturated; NaN gives 0.
// Selects only, so that loops of it run over vectors.
inline int16_t ToSample(double value) {
    double c = value >= 32767.0 ? 32767.0 : value;
    c = c > -32768.0 ? c : -32768.0;
    c = value == value ? c : 0.0;
    return int16_t(int(c));
}

// Mixes one block of channel samples (A/52 order, LFE at 5) into 256
// interleaved stereo frames at out. wide: the 256-bit vector build, where
// there is one (same result).
void ac3_downmix(const Bsi& bsi, const DownmixSettings& settings, const double (*pcm)[kBins],
                 SurroundFilter& filter, int16_t* out, bool wide = false);

}  // namespace ac3

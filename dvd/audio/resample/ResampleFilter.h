// Filter design of the audio resampler: a Kaiser-windowed sinc (beta 10) on
// the common grid of the input and output rates, laid out as one set of taps
// per output phase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Cutoff (Hz) and half-length (grid steps of 1/7,056,000 s) by quality index
// 0..4, for 48,000 to 44,100 Hz.
struct ResampleDesign {
    int cutoff;
    int halfLength;
};
extern const ResampleDesign kResampleDesigns[5];

// The modified Bessel function I0 by the series sum of t_k^2,
// t_k = t_(k-1) * x / (2k), while t_k is above 1e-10.
double KaiserBesselI0(double x);

class ResampleFilter {
public:
    // Largest input/output step ratio and taps per phase the filter accepts.
    static constexpr int kMaxPhases = 2048;
    static constexpr int kMaxTaps = 4096;
    // Downsampling by more than this factor is refused.
    static constexpr int kMaxDecimation = 8;

    // Designs the filter for quality 1..4 (anything else is taken as 1) from
    // inRate to outRate. For 48,000 to 44,100 Hz it is the quality's table
    // entry; other rates keep its cutoff relative to 22,050 Hz and its number
    // of zero crossings. False when the rates are not positive or the ratio
    // needs more phases or taps than the limits.
    bool Design(int quality, int inRate, int outRate);

    int Quality() const { return m_quality; }
    int InRate() const { return m_inRate; }
    int OutRate() const { return m_outRate; }
    int64_t Grid() const { return m_grid; }
    int Up() const { return m_up; }      // L: grid steps per input frame
    int Down() const { return m_down; }  // M: grid steps per output frame
    int HalfLength() const { return m_half; }
    double Cutoff() const { return m_cutoff; }
    // h[0..HalfLength()].
    const std::vector<double>& Coefficients() const { return m_h; }

    // Taps of output phase p = (M k) mod L: the first input frame is
    // floor(M k / L) + FirstOffset(p), then Taps(p) frames.
    int FirstOffset(int phase) const { return m_first[phase]; }
    int Taps(int phase) const { return m_taps[phase]; }
    int MaxTaps() const { return m_maxTaps; }
    const double* PhaseTaps(int phase) const {
        return m_poly.data() + static_cast<size_t>(phase) * m_maxTaps;
    }

private:
    int m_quality = 1;
    int m_inRate = 48000;
    int m_outRate = 44100;
    int64_t m_grid = 7056000;
    int m_up = 147;
    int m_down = 160;
    int m_half = 0;
    double m_cutoff = 0.0;
    std::vector<double> m_h;
    std::vector<int> m_first;
    std::vector<int> m_taps;
    int m_maxTaps = 0;
    std::vector<double> m_poly;
};

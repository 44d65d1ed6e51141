// Kaiser-windowed sinc design of the resampler and its polyphase layout.
#include "ResampleFilter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

// Entry 0 is never read by Design, which maps any quality outside 1..4 to 1.
const ResampleDesign kResampleDesigns[5] = {
    {0, 0}, {19400, 4095}, {21200, 12287}, {21400, 24575}, {21600, 32767},
};

// The sum takes t_0 squared (1) first, so I0(0) is 1 and the loop ends after that one term.
double KaiserBesselI0(double x) {
    double sum = 0.0;
    double t = 1.0;
    for (int k = 1; t > 1e-10; ++k) {
        sum += t * t;
        t = t * x / (2.0 * k);
    }
    return sum;
}

namespace {

// FloorDiv(-5, 3) is -2 and CeilDiv(-5, 3) is -1, where plain / would round both toward zero; b
// must be positive.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

}  // namespace

bool ResampleFilter::Design(int quality, int inRate, int outRate) {
    if (quality < 1 || quality > 4) quality = 1;
    if (inRate <= 0 || outRate <= 0) return false;
    // For 48,000 and 44,100 Hz the grid is 7,056,000, so up is 147 and down is 160.
    const int64_t grid = std::lcm(static_cast<int64_t>(inRate), static_cast<int64_t>(outRate));
    const int64_t up = grid / inRate, down = grid / outRate;
    if (up > kMaxPhases || down > kMaxDecimation * up) return false;

    const ResampleDesign& d = kResampleDesigns[quality];
    const double nyquist = std::min(inRate, outRate) / 2.0;
    // Example: 48,000 to 32,000 Hz gives a Nyquist of 16,000 and a stretch of 1.378; from 48,000
    // to 44,100 Hz the stretch is 1.
    const double stretch = 22050.0 / nyquist;  // longer filter for a lower cutoff
    const int64_t half =
        std::llround(d.halfLength * (static_cast<double>(grid) / 7056000.0) * stretch);
    // Quality 1 at the default rates gives half 4095 and 2·4095/147 + 2 = 57 taps, well under the
    // limit. No member is changed before this check passes, so a refused design keeps the previous
    // filter.
    if (half < 1 || 2 * half / up + 2 > kMaxTaps) return false;

    m_quality = quality;
    m_inRate = inRate;
    m_outRate = outRate;
    m_grid = grid;
    m_up = static_cast<int>(up);
    m_down = static_cast<int>(down);
    m_half = static_cast<int>(half);
    m_cutoff = d.cutoff / stretch;

    // h[0] = 2 fc / inRate: unity gain at DC.
    m_h.assign(static_cast<size_t>(half) + 1, 0.0);
    const double h0 = 2.0 * m_cutoff / inRate;
    const double i0 = KaiserBesselI0(10.0);
    const int64_t n2 = half * half;
    m_h[0] = h0;
    for (int64_t i = 1; i <= half; ++i) {
        // The Kaiser window is normalised by I0(10), so it is 1 at the centre and falls to
        // 1/I0(10) at i = half.
        const double w = KaiserBesselI0(10.0 * std::sqrt(1.0 - static_cast<double>(i * i) /
                                                                   static_cast<double>(n2))) /
                         i0;
        // The sinc is evaluated on the grid, where tap i lies i grid steps from the centre.
        const double a = 2.0 * M_PI * m_cutoff * static_cast<double>(i) / static_cast<double>(grid);
        m_h[static_cast<size_t>(i)] = std::sin(a) / a * h0 * w;
    }

    m_first.assign(m_up, 0);
    m_taps.assign(m_up, 0);
    m_maxTaps = 0;
    for (int p = 0; p < m_up; ++p) {
        // Phase p takes every input frame j with |up·j − p| ≤ half. For quality 1 at the default
        // rates and p = 0, first is ceil(−4095/147) = −27 and last is 27, so the phase has 55
        // taps.
        m_first[p] = static_cast<int>(CeilDiv(p - half, up));
        m_taps[p] = static_cast<int>(FloorDiv(p + half, up) - m_first[p] + 1);
        m_maxTaps = std::max(m_maxTaps, m_taps[p]);
    }
    // Rows are padded to MaxTaps so that PhaseTaps can use a fixed stride; the padding stays zero.
    m_poly.assign(static_cast<size_t>(m_up) * m_maxTaps, 0.0);
    for (int p = 0; p < m_up; ++p) {
        double* c = m_poly.data() + static_cast<size_t>(p) * m_maxTaps;
        for (int t = 0; t < m_taps[p]; ++t) {
            const int64_t idx = up * (m_first[p] + t) - p;
            // The filter is symmetric, so a negative offset reads h at its absolute value.
            c[t] = m_h[static_cast<size_t>(idx < 0 ? -idx : idx)];
        }
    }
    return true;
}

// Polyphase resampler: history, block processing and output.
#include "Resampler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

Resampler::Resampler() { resample_init(1); }

namespace {

// Left and right of one frame.
typedef double Pair __attribute__((vector_size(16)));

inline Pair LoadPair(const double* p) {
    Pair v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// Truncated toward zero and clamped.
inline int16_t ToOutput(double v) {
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    return static_cast<int16_t>(v);
}

}  // namespace

int64_t Resampler::FloorInput(int64_t k, int* phase) const {
    const int64_t p = k * m_filter.Down();
    const int64_t q = p / m_filter.Up();
    *phase = static_cast<int>(p - q * m_filter.Up());
    return q;
}

int64_t Resampler::FirstInput(int64_t k, int* phase) const {
    const int64_t q = FloorInput(k, phase);
    return q + m_filter.FirstOffset(*phase);
}

bool Resampler::resample_init(int quality, int inRate, int outRate) {
    // The filter is kept when nothing it depends on changed (seeks reset often).
    const int q = quality >= 1 && quality <= 4 ? quality : 1;
    if (!(m_ready && q == m_filter.Quality() && inRate == m_filter.InRate() &&
          outRate == m_filter.OutRate()))
        m_ready = m_filter.Design(quality, inRate, outRate);
    ResetPosition();
    const int64_t maxOut =
        m_ready ? static_cast<int64_t>(kBlockFrames) * m_filter.Up() / m_filter.Down() + 2 : 0;
    m_out.assign(static_cast<size_t>(2 * maxOut), 0);
    return m_ready;
}

void Resampler::ResetPosition() {
    m_written = 0;
    m_limit = 0;
    m_next = 0;
    int phase = 0;
    m_base = m_ready ? FirstInput(0, &phase) : 0;  // frames before 0 are silence
    // History, one block, and the taps a flush reads past the block's end.
    const size_t frames = static_cast<size_t>(2 * m_filter.MaxTaps() + 2 + kBlockFrames - m_base);
    m_x.assign(m_ready ? 2 * frames : 0, 0.0);
}

void Resampler::resample_feed(int length, const int16_t* samples) {
    if (!m_ready || !samples || length < 4) return;
    int n = length / 4;
    while (n > 0) {
        const int room = static_cast<int>(m_limit + kBlockFrames - m_written);
        const int c = std::min(n, room);
        double* dst = m_x.data() + 2 * (m_written - m_base);
        for (int i = 0; i < 2 * c; ++i) dst[i] = samples[i];
        samples += 2 * c;
        m_written += c;
        n -= c;
        if (m_written == m_limit + kBlockFrames) resample_process();
    }
}

void Resampler::resample_process() {
    if (!m_ready) return;
    // Silence for the part of the block not yet written.
    const int64_t blockEnd = m_limit + kBlockFrames;
    std::fill(m_x.begin() + 2 * (m_written - m_base), m_x.begin() + 2 * (blockEnd - m_base), 0.0);
    m_written = blockEnd;
    m_limit = blockEnd;
    Produce(m_limit, INT64_MAX);
    // Keep the history the next outputs start from.
    int phase = 0;
    const int64_t first = FirstInput(m_next, &phase);
    const int64_t keep = m_written - first;
    std::memmove(m_x.data(), m_x.data() + 2 * (first - m_base),
                 sizeof(double) * 2 * static_cast<size_t>(keep));
    m_base = first;
}

void Resampler::Produce(int64_t inputEnd, int64_t outputEnd) {
    // Outputs four at a time: each is summed over its taps in order (so the
    // value is that of one output after the other), but the four sums
    // overlap instead of waiting on each other's additions.
    int count = 0;
    const int capacity = static_cast<int>(m_out.size() / 2);
    auto send = [&] {
        if (count > 0 && m_sink) m_sink(count * 4, m_out.data());
        count = 0;
    };
    int phase = 0;
    int64_t floorIn = FloorInput(m_next, &phase);
    int64_t first = floorIn + m_filter.FirstOffset(phase);
    for (;;) {
        if (count + 4 > capacity) send();
        const double* x[4];
        const double* c[4];
        int taps[4];
        int g = 0;
        while (g < 4 && m_next + g < outputEnd) {
            const int t = m_filter.Taps(phase);
            if (first + t - 1 >= inputEnd) break;
            x[g] = m_x.data() + 2 * (first - m_base);
            c[g] = m_filter.PhaseTaps(phase);
            taps[g] = t;
            ++g;
            // The next output's phase and first input frame.
            phase += m_filter.Down();
            while (phase >= m_filter.Up()) {
                phase -= m_filter.Up();
                ++floorIn;
            }
            first = floorIn + m_filter.FirstOffset(phase);
        }
        if (g == 0) break;
        Pair acc[4] = {};
        int common = g == 4 ? std::min(std::min(taps[0], taps[1]), std::min(taps[2], taps[3])) : 0;
        for (int t = 0; t < common; ++t) {
            acc[0] += LoadPair(x[0] + 2 * t) * c[0][t];
            acc[1] += LoadPair(x[1] + 2 * t) * c[1][t];
            acc[2] += LoadPair(x[2] + 2 * t) * c[2][t];
            acc[3] += LoadPair(x[3] + 2 * t) * c[3][t];
        }
        for (int i = 0; i < g; ++i)
            for (int t = common; t < taps[i]; ++t) acc[i] += LoadPair(x[i] + 2 * t) * c[i][t];
        for (int i = 0; i < g; ++i) {
            m_out[2 * (count + i)] = ToOutput(acc[i][0]);
            m_out[2 * (count + i) + 1] = ToOutput(acc[i][1]);
        }
        count += g;
        m_next += g;
    }
    send();
}

void Resampler::resample_flush() {
    if (!m_ready) return;
    // The outputs the input defines: those whose time lies before its end,
    // with silence after the end for the taps that reach past it.
    const int64_t outputs = (m_written * m_filter.Up() + m_filter.Down() - 1) / m_filter.Down();
    if (outputs > m_next) {
        int phase = 0;
        const int64_t last = FirstInput(outputs - 1, &phase) + m_filter.Taps(phase);
        if (last > m_written)
            std::fill(m_x.begin() + 2 * (m_written - m_base), m_x.begin() + 2 * (last - m_base),
                      0.0);
        Produce(last, outputs);
    }
    ResetPosition();
}

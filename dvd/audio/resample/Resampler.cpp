// Polyphase resampler: history, block processing and output.
#include "Resampler.h"

#include <algorithm>
#include <cstring>

Resampler::Resampler() { resample_init(1); }

int64_t Resampler::FirstInput(int64_t k, int* phase) const
{
    const int64_t p = k * m_filter.Down();
    const int64_t q = p / m_filter.Up();
    *phase = static_cast<int>(p - q * m_filter.Up());
    return q + m_filter.FirstOffset(*phase);
}

bool Resampler::resample_init(int quality, int inRate, int outRate)
{
    m_ready = m_filter.Design(quality, inRate, outRate);
    m_written = 0;
    m_limit = 0;
    m_next = 0;
    int phase = 0;
    m_base = m_ready ? FirstInput(0, &phase) : 0;   // frames before 0 are silence
    const size_t frames = static_cast<size_t>(m_filter.MaxTaps() + 2 + kBlockFrames - m_base);
    m_x.assign(m_ready ? 2 * frames : 0, 0.0);
    const int64_t maxOut = m_ready ? static_cast<int64_t>(kBlockFrames) * m_filter.Up() / m_filter.Down() + 2 : 0;
    m_out.assign(static_cast<size_t>(2 * maxOut), 0);
    return m_ready;
}

void Resampler::resample_feed(int length, const int16_t* samples)
{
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

void Resampler::resample_process()
{
    if (!m_ready) return;
    // Silence for the part of the block not yet written.
    const int64_t blockEnd = m_limit + kBlockFrames;
    std::fill(m_x.begin() + 2 * (m_written - m_base), m_x.begin() + 2 * (blockEnd - m_base), 0.0);
    m_written = blockEnd;
    m_limit = blockEnd;

    int count = 0;
    int phase = 0;
    int64_t first = FirstInput(m_next, &phase);
    const int maxCount = static_cast<int>(m_out.size() / 2);
    while (count < maxCount) {
        const int taps = m_filter.Taps(phase);
        if (first + taps - 1 >= m_limit) break;
        const double* x = m_x.data() + 2 * (first - m_base);
        const double* c = m_filter.PhaseTaps(phase);
        double l = 0.0, r = 0.0;
        for (int t = 0; t < taps; ++t) {
            l += x[2 * t] * c[t];
            r += x[2 * t + 1] * c[t];
        }
        auto clamp = [](double v) -> int16_t {
            if (v >= 32767.0) return 32767;
            if (v <= -32768.0) return -32768;
            return static_cast<int16_t>(v);   // truncation toward zero
        };
        m_out[2 * count] = clamp(l);
        m_out[2 * count + 1] = clamp(r);
        ++count;
        ++m_next;
        first = FirstInput(m_next, &phase);
    }
    // Keep the history the next outputs start from.
    const int64_t keep = m_written - first;
    std::memmove(m_x.data(), m_x.data() + 2 * (first - m_base), sizeof(double) * 2 * static_cast<size_t>(keep));
    m_base = first;
    if (count > 0 && m_sink) m_sink(count * 4, m_out.data());
}

void Resampler::resample_flush() { resample_process(); }

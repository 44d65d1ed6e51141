// Recording consumers and readers for the stream input tests.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "stream/StreamInterfaces.h"

namespace dvdtest {

// Keeps, per stream id, the payload bytes joined in arrival order, the number of Start calls and
// the number of Payload calls; the time stamp argument is ignored.
struct PayloadRecorder : dvd::PayloadConsumer {
    std::map<int, std::vector<uint8_t>> bytes;
    std::map<int, int> starts;
    std::map<int, int> packets;
    void Start(int id) override { ++starts[id]; }
    void Payload(const uint8_t* d, size_t n, int64_t, int id) override {
        bytes[id].insert(bytes[id].end(), d, d + n);
        ++packets[id];
    }
};

struct PcmRecorder : dvd::PcmSink {
    std::vector<int16_t> samples;  // interleaved stereo
    int rate = 0;
    // Copies frames * 2 values, one left and one right per frame; rate keeps only the last call's
    // rate.
    void AppendPcm(const int16_t* s, size_t frames, int sampleRate) override {
        samples.insert(samples.end(), s, s + frames * 2);
        rate = sampleRate;
    }
};

// A byte reader over bytes in memory, handing out `piece` bytes per read.
class MemoryReader : public dvd::ByteReader {
public:
    explicit MemoryReader(std::vector<uint8_t> bytes, size_t piece = 4096)
        : m_bytes(std::move(bytes)), m_piece(piece) {}
    int64_t ReadBytes(uint8_t* dst, size_t n) override {
        // Takes the smallest of the request, the piece size and what is left: with piece 50, a
        // 64-byte request gets 50. At the end it returns 0.
        const size_t take = std::min({n, m_piece, m_bytes.size() - m_at});
        std::copy(m_bytes.begin() + long(m_at), m_bytes.begin() + long(m_at + take), dst);
        m_at += take;
        return int64_t(take);
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_piece;
    size_t m_at = 0;
};

}  // namespace dvdtest

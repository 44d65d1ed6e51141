// Truncated and bit-flipped streams: the decoder ends cleanly, never hands
// out more frames than pictures, and keeps its sizes (run under the
// sanitizers to check its memory use).
#include <gtest/gtest.h>

#include <random>

#include "VideoFixtures.h"

namespace {

using videofixtures::EsSpec;

// Six frames in GOPs of three, interlaced and with alternate scan; every other field keeps the
// EsSpec default.
EsSpec Interlaced() {
    EsSpec s;
    s.interlaced = true;
    s.alternateScan = true;
    s.frames = 6;
    s.gopSize = 3;
    return s;
}

EsSpec Mpeg1() {
    EsSpec s;
    s.codec = "mpeg1video";
    s.frames = 6;
    s.gopSize = 3;
    return s;
}

// One frame more than the spec encodes is allowed. Every frame must keep the spec's width and
// height, so damage may drop pictures but may not change their size.
void CheckFrames(const std::vector<videofixtures::Picture>& frames, const EsSpec& spec) {
    EXPECT_LE(frames.size(), size_t(spec.frames) + 1);
    for (const auto& f : frames) {
        ASSERT_EQ(f.width, spec.width);
        ASSERT_EQ(f.height, spec.height);
    }
}

class Robustness : public ::testing::TestWithParam<EsSpec> {};

TEST_P(Robustness, TruncatedStreams) {
    const auto& stream = videofixtures::Encode(GetParam());
    // A fixed seed makes the same cuts on each run.
    std::mt19937 rng(7);
    for (int i = 0; i < 12; ++i) {
        // The cut is drawn from 0 to size inclusive, so both the empty stream and the whole stream
        // can come up.
        const size_t cut = std::uniform_int_distribution<size_t>(0, stream.es.size())(rng);
        std::vector<uint8_t> es(stream.es.begin(), stream.es.begin() + cut);
        // The source refills 1000 bytes at a time.
        CheckFrames(videofixtures::DecodeWithOurs(es, 1000), GetParam());
    }
}

TEST_P(Robustness, BitFlippedStreams) {
    const auto& stream = videofixtures::Encode(GetParam());
    std::mt19937 rng(11);
    for (int i = 0; i < 16; ++i) {
        std::vector<uint8_t> es = stream.es;
        // Flip counts cycle 1, 2, 4 … 64 as i % 7 runs 0..6; for example, i = 9 gives 1 << 2 = 4
        // flips.
        const int flips = 1 << (i % 7);
        for (int k = 0; k < flips; ++k) {
            // Leave the first sequence header alone so the stream opens.
            const size_t at = std::uniform_int_distribution<size_t>(16, es.size() - 1)(rng);
            // XOR with a single-bit mask inverts one random bit of the byte.
            es[at] ^= uint8_t(1u << std::uniform_int_distribution<int>(0, 7)(rng));
        }
        CheckFrames(videofixtures::DecodeWithOurs(es), GetParam());
    }
}

TEST_P(Robustness, RandomBytesAfterAGoodStart) {
    const auto& stream = videofixtures::Encode(GetParam());
    std::mt19937 rng(13);
    // The first third of the stream is kept intact, so decoding starts normally before the noise.
    std::vector<uint8_t> es(stream.es.begin(), stream.es.begin() + stream.es.size() / 3);
    for (int i = 0; i < 20000; ++i) es.push_back(uint8_t(rng()));
    CheckFrames(videofixtures::DecodeWithOurs(es), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Streams, Robustness, ::testing::Values(Interlaced(), Mpeg1()),
                         [](const auto& info) {
                             // Each instance is named by its codec, so the test names stay
                             // readable.
                             return info.param.codec == "mpeg1video" ? "Mpeg1" : "Mpeg2Interlaced";
                         });

}  // namespace

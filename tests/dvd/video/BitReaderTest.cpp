// The video bit reader against plain bit extraction, whatever sizes the
// source hands its bytes out in, and whole decodes over such sources.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "VideoFixtures.h"
#include "video/BitReader.h"
#include "video/ByteSource.h"
#include "video/DecodeStatus.h"

namespace {

using namespace dvdvideo;

// Bit n of the stream, MSB first.
int BitAt(const std::vector<uint8_t>& bytes, size_t n) { return bytes[n / 8] >> (7 - n % 8) & 1; }

// The parameter is how many bytes the source hands out at a time.
class BitReaderBlocks : public ::testing::TestWithParam<int> {};

TEST_P(BitReaderBlocks, ReadsEveryBitInOrder) {
    std::mt19937 rng(3);
    std::vector<uint8_t> bytes(20000);
    for (uint8_t& b : bytes) b = uint8_t(rng());
    MemoryByteSource source(bytes.data(), bytes.size(), GetParam());
    int status = kStatusRunning;
    VideoBitReader bits(status);
    bits.SetSource(&source);
    bits.video_bitreader_init();
    size_t at = 0;
    // Stops 64 bits before the end, so the 32-bit peek never needs bits beyond the data.
    while (at + 64 < bytes.size() * 8) {
        const int n = 1 + int(rng() % 24);
        uint32_t want = 0;
        // The expected bits come straight from the bytes, independently of the reader.
        for (int k = 0; k < 32; ++k) want = want << 1 | uint32_t(BitAt(bytes, at + k));
        ASSERT_EQ(bits.show_bits(32), want) << "at bit " << at;
        // The peek must not consume any bits. get_bits(n) must return the top n bits of the same
        // peek.
        ASSERT_EQ(bits.get_bits(n), want >> (32 - n)) << "at bit " << at;
        at += size_t(n);
    }
    // No read near block boundaries may flag an error.
    EXPECT_EQ(status, kStatusRunning);
}

TEST_P(BitReaderBlocks, DecodesTheSamePictures) {
    videofixtures::EsSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.frames = 6;
    const auto& stream = videofixtures::Encode(spec);
    // The whole stream handed over in one block is the baseline. Every plane of every picture must
    // match it exactly.
    const auto whole = videofixtures::DecodeWithOurs(stream.es, int(stream.es.size()));
    const auto cut = videofixtures::DecodeWithOurs(stream.es, GetParam());
    ASSERT_EQ(whole.size(), size_t(spec.frames));
    ASSERT_EQ(cut.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(cut[i].plane[c], whole[i].plane[c]) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, BitReaderBlocks, ::testing::Values(1, 3, 7, 8, 9, 13, 4096));

}  // namespace

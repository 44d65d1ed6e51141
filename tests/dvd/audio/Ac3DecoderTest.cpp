// Frame handling of the AC-3 decoder: pieces of any size, CRC and in-frame
// errors, reserved header codes, bounded output, the audio-start hook,
// gain and saturation, and the per-decoder dither sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Ac3Fixture.h"
#include "audio/WideVectors.h"
#include "audio/ac3/Ac3BitReader.h"
#include "audio/ac3/Ac3Bsi.h"
#include "audio/ac3/Ac3Crc.h"
#include "audio/ac3/Ac3Decoder.h"
#include "audio/ac3/Ac3Dither.h"
#include "audio/ac3/Ac3Downmix.h"

namespace {

using ac3test::EncodeSpec;
using Bytes = std::vector<uint8_t>;

const ac3test::EncodedStream& Stereo192() {
    EncodeSpec spec;
    spec.bitRate = 192000;
    spec.frames = 12;
    return ac3test::Encode(spec);
}

std::vector<int16_t> DecodeAll(const Bytes& bytes, double gain = 1.0, size_t piece = 0) {
    ac3::AC3Decoder d;
    d.SetGain(gain);
    std::vector<int16_t> pcm;
    if (piece == 0) piece = bytes.size();
    for (size_t at = 0; at < bytes.size(); at += piece)
        d.ac3_decode(bytes.data() + at, std::min(piece, bytes.size() - at), nullptr, pcm);
    return pcm;
}

Bytes Join(const std::vector<Bytes>& frames) {
    Bytes out;
    for (const auto& f : frames) out.insert(out.end(), f.begin(), f.end());
    return out;
}

// Writes crc2 so that the frame checks again.
void MendCrc(Bytes& f) {
    const uint16_t crc = ac3::Crc16(f.data() + 2, f.size() - 4);
    f[f.size() - 2] = uint8_t(crc >> 8);
    f[f.size() - 1] = uint8_t(crc);
}

// Bit offset of the first audio block within the frame.
size_t FirstBlockBit(const Bytes& f) {
    Bytes padded = f;
    padded.resize(f.size() + 4, 0);
    ac3::BitReader bits(padded.data() + 2, f.size() - 2);
    bits.Skip(24);
    ac3::Bsi bsi;
    EXPECT_TRUE(ac3::ac3_parse_bsi(bits, bsi));
    return 16 + bits.Position();
}

TEST(Ac3Decoder, PiecesOfAnySizeGiveTheSameSamples) {
    const auto& s = Stereo192();
    const auto whole = DecodeAll(s.bytes);
    ASSERT_EQ(whole.size(), s.frames.size() * 3072);
    for (size_t piece : {1, 7, 500, 767, 769, 2016})
        EXPECT_EQ(DecodeAll(s.bytes, 1.0, piece), whole) << piece;
}

TEST(Ac3Decoder, FrameSplitOverThreeCallsIsDecodedWhenItsLastByteArrives) {
    const Bytes& f = Stereo192().frames[0];
    ac3::AC3Decoder d;
    std::vector<int16_t> pcm;
    const size_t a = f.size() / 3, b = 2 * f.size() / 3;
    EXPECT_EQ(d.ac3_decode(f.data(), a, nullptr, pcm), 0);
    EXPECT_EQ(d.ac3_decode(f.data() + a, b - a, nullptr, pcm), 0);
    EXPECT_EQ(d.ac3_decode(f.data() + b, f.size() - b, nullptr, pcm), 6144);
    EXPECT_EQ(pcm.size(), 3072u);
    EXPECT_EQ(d.LastSyncInfo().sampleRate, 48000);
    EXPECT_EQ(d.LastSyncInfo().bitRate, 192);
    EXPECT_EQ(d.LastSyncInfo().frameWords, 384);
}

TEST(Ac3Decoder, CorruptedFrameGivesNoOutputAndLeavesTheNextOneAlone) {
    const auto& s = Stereo192();
    std::vector<Bytes> frames(s.frames.begin(), s.frames.begin() + 6);
    frames[2][frames[2].size() / 2] ^= 0x10;  // CRC no longer 0
    const auto clean = DecodeAll(Join(std::vector<Bytes>(s.frames.begin(), s.frames.begin() + 6)));
    const auto pcm = DecodeAll(Join(frames));
    ASSERT_EQ(pcm.size(), 5u * 3072);
    // Frame 3 starts from frame 1's overlap; from its second block on it is
    // the clean frame 3 again (but for dither, which is now further on).
    std::vector<double> want, got;
    for (size_t i = 3 * 3072 + 512; i < 4 * 3072; ++i) want.push_back(clean[i]);
    for (size_t i = 2 * 3072 + 512; i < 3 * 3072; ++i) got.push_back(pcm[i]);
    EXPECT_GE(ac3test::SnrDb(want, got, 0, want.size()), 60.0);
}

TEST(Ac3Decoder, ErrorInsideAFrameDropsItAndTheNextFrame) {
    const auto& s = Stereo192();
    std::vector<Bytes> frames(s.frames.begin(), s.frames.begin() + 5);
    // All ones after the bit stream information: exponent groups of 127.
    Bytes& bad = frames[1];
    const size_t first = FirstBlockBit(bad);
    for (size_t bit = first; bit < (bad.size() - 2) * 8; ++bit)
        bad[bit / 8] |= uint8_t(0x80 >> (bit % 8));
    MendCrc(bad);
    const auto pcm = DecodeAll(Join(frames));
    EXPECT_EQ(pcm.size(), 3u * 3072);  // frames 0, 3 and 4
}

TEST(Ac3Decoder, ReservedRateOrSizeBeforeAnyFrameSearchesOn) {
    const auto& s = Stereo192();
    for (uint8_t code :
         {uint8_t(0xc0 | 10), uint8_t(0x00 | 38), uint8_t(0x00 | 63), uint8_t(0xff)}) {
        // A header without a usable size, then three whole frames. The byte
        // after the bad header starts a sync word of its own.
        Bytes bytes = {0x0b, 0x77, 0x12, 0x34, code, 0x0b};
        const Bytes tail = Join(std::vector<Bytes>(s.frames.begin(), s.frames.begin() + 3));
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        for (size_t piece : {size_t(1), size_t(3), bytes.size()}) {
            EXPECT_EQ(DecodeAll(bytes, 1.0, piece).size(), 3u * 3072)
                << int(code) << " piece " << piece;
        }
    }
}

TEST(Ac3Decoder, ReservedRateAfterAFrameSkipsOnlyThatFrame) {
    const auto& s = Stereo192();
    Bytes fake = s.frames[1];
    fake[4] = uint8_t(0xc0 | (fake[4] & 0x3f));  // sample-rate code 3, same size
    const Bytes bytes = Join({s.frames[0], fake, s.frames[2], s.frames[3]});
    EXPECT_EQ(DecodeAll(bytes).size(), 3u * 3072);
    // With its CRC mended the frame is collected and skipped all the same.
    MendCrc(fake);
    EXPECT_EQ(DecodeAll(Join({s.frames[0], fake, s.frames[2], s.frames[3]})).size(), 3u * 3072);
}

TEST(Ac3Decoder, LowRatePayloadOfSixteenFramesIsWrittenWhole) {
    EncodeSpec spec;
    spec.layout = "mono";
    spec.bitRate = 32000;  // 128-byte frames
    spec.frames = 40;
    const auto& s = ac3test::Encode(spec);
    ASSERT_EQ(s.frames[0].size(), 128u);
    ac3::AC3Decoder d;
    std::vector<int16_t> pcm(100, 7);  // what the caller had queued stays
    const int bytes = d.ac3_decode(s.bytes.data(), 2048, nullptr, pcm);
    EXPECT_EQ(bytes, 16 * 6144);
    ASSERT_EQ(pcm.size(), 100u + 16 * 3072);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(pcm[size_t(i)], 7);
}

TEST(Ac3Decoder, AudioStartHookRunsAtTheFirstSyncWithFramesAlreadyMade) {
    const auto& s = Stereo192();
    ac3::AC3Decoder d;
    std::vector<std::pair<int, int>> calls;
    d.SetAudioStartHook([&](int rate, int frames) { calls.emplace_back(rate, frames); });
    std::vector<int16_t> pcm;
    bool first = false;
    const Bytes& a = s.frames[0];
    d.ac3_decode(a.data(), a.size() / 2, &first, pcm);
    EXPECT_TRUE(calls.empty());
    // The rest of frame 0, then frame 1 and half of frame 2, flag set.
    Bytes rest(a.begin() + long(a.size() / 2), a.end());
    rest.insert(rest.end(), s.frames[1].begin(), s.frames[1].end());
    rest.insert(rest.end(), s.frames[2].begin(), s.frames[2].begin() + 100);
    first = true;
    EXPECT_EQ(d.ac3_decode(rest.data(), rest.size(), &first, pcm), 2 * 6144);
    EXPECT_FALSE(first);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(48000, 1536));
    // Frame 3 completes frame 2's collection, which then fails its CRC; the
    // next sync word is frame 4's, before anything was produced.
    first = true;
    const Bytes more = Join({s.frames[3], s.frames[4]});
    EXPECT_EQ(d.ac3_decode(more.data(), more.size(), &first, pcm), 6144);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], std::make_pair(48000, 0));
}

TEST(Ac3Decoder, GainScalesAndZeroGivesSilence) {
    const auto& s = Stereo192();
    const auto one = DecodeAll(s.bytes, 1.0);
    const auto half = DecodeAll(s.bytes, 0.5);
    const auto zero = DecodeAll(s.bytes, 0.0);
    ASSERT_EQ(one.size(), half.size());
    int peak = 0;
    for (size_t i = 0; i < one.size(); ++i) {
        EXPECT_LE(std::abs(one[i] / 2 - half[i]), 1) << i;
        EXPECT_EQ(zero[i], 0);
        peak = std::max(peak, std::abs(int(one[i])));
    }
    // Full scale at gain 1.0: the -10 dBFS tone plus the upper tones, unattenuated.
    EXPECT_GT(peak, 12000);
}

TEST(Ac3Decoder, LoudStreamAtAHighGainSaturatesInsteadOfWrapping) {
    const auto& s = Stereo192();
    const auto loud = DecodeAll(s.bytes, 4.0);
    const auto one = DecodeAll(s.bytes, 1.0);
    ASSERT_EQ(loud.size(), one.size());
    int railed = 0;
    for (size_t i = 0; i < one.size(); ++i) {
        const double want = 4.0 * one[i];
        if (want > 32767.0) {
            EXPECT_EQ(loud[i], 32767) << i;
            ++railed;
        } else if (want < -32768.0) {
            EXPECT_EQ(loud[i], -32768) << i;
            ++railed;
        } else {
            EXPECT_NEAR(loud[i], want, 4.0) << i;
        }
    }
    EXPECT_GT(railed, 1000);
    EXPECT_EQ(ac3::ToSample(1e12), 32767);
    EXPECT_EQ(ac3::ToSample(-1e12), -32768);
    EXPECT_EQ(ac3::ToSample(-0.9), 0);
    EXPECT_EQ(ac3::ToSample(std::nan("")), 0);
    EXPECT_EQ(ac3::ToSample(32766.9), 32766);
    EXPECT_EQ(ac3::ToSample(-32767.9), -32767);
    EXPECT_EQ(ac3::ToSample(-32768.5), -32768);
    EXPECT_EQ(ac3::ToSample(HUGE_VAL), 32767);
    EXPECT_EQ(ac3::ToSample(-HUGE_VAL), -32768);
}

// At the title options' defaults a source at real level does not clip: a
// stereo or mono programme keeps its own level, a 5.1 downmix keeps the
// default gain's lift; an explicit gain applies as it is.
TEST(Ac3Decoder, DefaultGainDrivesNoRealLevelSourceIntoClipping) {
    struct Case {
        const char* layout;
        double level;   // of the fixture signal: peaks near full scale for 2/0 and 1/0
        double gain;    // 0: the decoder's default
        double factor;  // expected output against gain 1.0
    };
    const Case cases[] = {
        {"stereo", 2.2, 0.0, 1.0}, {"mono", 2.2, 0.0, 1.0 / 0.7071}, {"5.1", 1.0, 0.0, 3.0},
        {"stereo", 1.0, 2.0, 2.0}, {"5.1", 1.0, 3.0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + (c.gain > 0 ? " gain " + std::to_string(c.gain)
                                                         : std::string(" default gain")));
        EncodeSpec spec;
        spec.layout = c.layout;
        spec.level = c.level;
        spec.bitRate = 384000;
        spec.frames = 32;  // about a second
        const auto& s = ac3test::Encode(spec);
        ac3::AC3Decoder d;
        ASSERT_DOUBLE_EQ(d.Gain(), ac3::DownmixSettings::kDefaultGain);
        if (c.gain > 0) d.SetGain(c.gain);
        std::vector<int16_t> out;
        d.ac3_decode(s.bytes.data(), s.bytes.size(), nullptr, out);
        const auto one = DecodeAll(s.bytes, 1.0);
        ASSERT_EQ(out.size(), one.size());
        int railed = 0, peak = 0, wrong = 0;
        for (size_t i = 0; i < one.size(); ++i) {
            railed += out[i] == 32767 || out[i] == -32768;
            peak = std::max(peak, std::abs(int(one[i])));
            const double want = c.factor * one[i];
            if (std::fabs(want) < 32767.0) wrong += std::fabs(out[i] - want) > 4.0;
        }
        EXPECT_EQ(wrong, 0);
        // No more than a few samples a second at full scale.
        EXPECT_LE(railed, 4);
        if (std::string(c.layout) != "5.1") {
            EXPECT_GT(peak * c.factor, 26000.0);  // the source's peaks near full scale
        }
    }
}

// The wide-vector build of the transform and the mix gives the baseline's
// PCM to the bit, on every kind of mix, the surround filter on and off.
TEST(Ac3Decoder, WideAndBaselineBuildsGiveTheSamePcm) {
    if (!dvdaudio::WideVectorsAvailable()) GTEST_SKIP() << "no wide-vector build on this processor";
    for (const char* layout : {"stereo", "5.1", "quad", "3.0(back)"}) {
        EncodeSpec spec;
        spec.layout = layout;
        spec.bitRate = 192000;
        spec.frames = 6;
        const auto& s = ac3test::Encode(spec);
        for (bool filter : {true, false}) {
            std::vector<int16_t> pcm[2];
            for (int wide = 0; wide < 2; ++wide) {
                ac3::AC3Decoder d(wide != 0);
                d.SetSurroundFilter(filter);
                d.ac3_decode(s.bytes.data(), s.bytes.size(), nullptr, pcm[wide]);
            }
            ASSERT_EQ(pcm[0].size(), s.frames.size() * 3072) << layout;
            EXPECT_EQ(pcm[0], pcm[1]) << layout << " filter " << filter;
        }
    }
}

TEST(Ac3Decoder, DitherRepeatsPerDecoderAndAfterInit) {
    EncodeSpec spec;
    spec.bitRate = 96000;  // many zero pointers: dither in use
    spec.frames = 8;
    const auto& s = ac3test::Encode(spec);
    ac3::AC3Decoder a, b;
    std::vector<int16_t> pa, pb, again;
    a.ac3_decode(s.bytes.data(), s.bytes.size(), nullptr, pa);
    // Interleaving another decoder changes nothing: no shared generator.
    for (size_t i = 0; i < s.frames.size(); ++i) {
        b.ac3_decode(s.frames[i].data(), s.frames[i].size(), nullptr, pb);
        std::vector<int16_t> scratch;
        ac3::AC3Decoder other;
        other.ac3_decode(s.frames[i].data(), s.frames[i].size(), nullptr, scratch);
    }
    EXPECT_EQ(pa, pb);
    a.ac3_init();
    a.ac3_decode(s.bytes.data(), s.bytes.size(), nullptr, again);
    EXPECT_EQ(again, pa);
    // Dither is really in the output: with the dither flags cleared the
    // samples differ.
    std::vector<Bytes> plain(s.frames.begin(), s.frames.end());
    for (Bytes& f : plain) {
        const size_t bit = FirstBlockBit(f) + 2;  // blksw[2], then dithflag[2]
        for (size_t b2 = bit; b2 < bit + 2; ++b2) f[b2 / 8] &= uint8_t(~(0x80 >> (b2 % 8)));
        MendCrc(f);
    }
    EXPECT_NE(DecodeAll(Join(plain)), pa);
}

// The buffered generator gives the sequence one step after the other, over
// several refills and again after a new seed, within +-23170.
TEST(Ac3Dither, BufferedValuesFollowTheSequence) {
    ac3::Dither d;
    for (uint64_t seed : {ac3::Dither::kDefaultSeed, uint64_t(1)}) {
        d.Seed(seed);
        uint64_t state = seed;
        int lo = 0, hi = 0;
        for (int i = 0; i < 1000; ++i) {
            state = state * ac3::Dither::kA + ac3::Dither::kC;
            const int v = d.Next();
            ASSERT_EQ(v, ac3::Dither::Value(state)) << i;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_GE(lo, -23170);
        EXPECT_LE(hi, 23170);
        EXPECT_LT(lo, -22000);
        EXPECT_GT(hi, 22000);
    }
}

TEST(Ac3SurroundFilter, UnityAtDcAndLowPass) {
    ac3::SurroundFilter f;
    double y = 0.0;
    for (int i = 0; i < 2000; ++i) y = f.Step(1.0);
    EXPECT_NEAR(y, 1.0, 1e-6);
    auto gainAt = [](double hz) {
        ac3::SurroundFilter g;
        double peak = 0.0;
        for (int i = 0; i < 9600; ++i) {
            const double out = g.Step(std::sin(2 * 3.14159265358979 * hz * i / 48000.0));
            if (i > 4800) peak = std::max(peak, std::abs(out));
        }
        return peak;
    };
    // A block through Run is the same as step by step, state carried over.
    ac3::SurroundFilter a, b;
    std::vector<double> in(600), out(600);
    for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.01 * double(i * i));
    a.Run(in.data(), out.data(), 256);
    a.Run(in.data() + 256, out.data() + 256, 344);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], b.Step(in[i])) << i;
    EXPECT_NEAR(gainAt(100.0), 1.0, 0.01);
    EXPECT_GT(gainAt(1000.0), 0.95);
    EXPECT_LT(gainAt(15000.0), 0.15);
}

}  // namespace

namespace {

// Damaged streams: random bit flips, with the CRC left failing and with it
// mended so that the parser runs over the damage. Nothing but whole frames
// comes out (and the sanitizer builds see no fault).
TEST(Ac3Damaged, BitFlippedStreamsGiveWholeFramesOnly) {
    for (const char* layout : {"stereo", "5.1", "mono"}) {
        EncodeSpec spec;
        spec.layout = layout;
        spec.bitRate = 192000;
        spec.frames = 10;
        const auto& s = ac3test::Encode(spec);
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            std::mt19937 rng(seed);
            std::vector<Bytes> frames(s.frames.begin(), s.frames.end());
            for (Bytes& f : frames) {
                for (int i = 0; i < 1 + int(seed % 5); ++i) {
                    const size_t bit = 40 + rng() % ((f.size() - 7) * 8);
                    f[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
                }
                if (seed % 2) MendCrc(f);
            }
            const auto pcm = DecodeAll(Join(frames), 3.0, 1 + seed * 37);
            EXPECT_EQ(pcm.size() % 3072, 0u);
            EXPECT_LE(pcm.size(), frames.size() * 3072);
        }
    }
}

}  // namespace

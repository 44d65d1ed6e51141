// The chosen audio and subpicture tracks are the ones decoded, and an LPCM
// track that starts after the first picture keeps its lead of silence.
#include <gtest/gtest.h>

#include <cstdlib>

#include "EngineFixtures.h"
#include "EngineTestSupport.h"
#include "Fixtures.h"

namespace {

// All sample arithmetic in these tests assumes 48 kHz output.
constexpr int kRate = 48000;

TEST(EngineTracks, LpcmKeepsItsLeadOfSilenceThenEverySampleExactly) {
    const dvdfix::TitleSet& set = enginetest::TracksSet();
    ASSERT_EQ(enginetest::FirstPts(set.vobs[0], 0xA0) - enginetest::FirstPts(set.vobs[0], 0xE0),
              enginetest::kLpcmLeadMs * 90);
    dvdengine::EngineOptions options = enginetest::Neutral(0);
    options.audioCoding = 4;
    auto t = enginetest::Open(set.ifo, options);
    ASSERT_EQ(t->result, 0);
    const enginetest::Output out = enginetest::ReadAll(*t, 1000, false);
    // The last picture may stand on while the later-starting sound plays out.
    ASSERT_GE(out.frames.size(), 50u);
    // 80 ms at 48000 Hz: 80 * 48000 / 1000 = 3840 stereo frames.
    const size_t lead = size_t(enginetest::kLpcmLeadMs) * kRate / 1000;  // 3840
    // Needs the lead plus one second of stereo so the exact comparison below stays in range.
    ASSERT_GT(out.pcm.size(), (lead + kRate) * 2);
    size_t silent = 0;
    while (silent < out.pcm.size() && out.pcm[silent] == 0) ++silent;
    EXPECT_GE(silent / 2, lead - 1);
    int wrong = 0;
    for (size_t k = 0; k < size_t(kRate); ++k)
        for (int c = 0; c < 2; ++c)
            wrong += out.pcm[(lead + k) * 2 + size_t(c)] !=
                     fixtures::ExpectedSample(int64_t(k), c, kRate);
    EXPECT_EQ(wrong, 0);
}

// The first loud sample of the left channel.
size_t FirstLoud(const std::vector<int16_t>& pcm) {
    // Returns the first stereo frame whose left value reaches 2000 in magnitude, or pcm.size() / 2
    // if none does.
    size_t i = 0;
    while (i < pcm.size() / 2 && std::abs(int(pcm[i * 2])) < 2000) ++i;
    return i;
}

TEST(EngineTracks, TheChosenAudioTrackIsTheOneHeard) {
    const dvdfix::TitleSet& set = enginetest::TracksSet();
    const int64_t video = enginetest::FirstPts(set.vobs[0], 0xE0);
    const int64_t first = enginetest::FirstPts(set.vobs[0], 0x80);
    ASSERT_EQ(enginetest::FirstPts(set.vobs[0], 0x81) - first, enginetest::kSecondAc3DelayMs * 90);
    for (int track = 0; track < 2; ++track) {
        dvdengine::EngineOptions options = enginetest::Neutral(0);
        options.audioTrack = track;
        auto t = enginetest::Open(set.ifo, options);
        ASSERT_EQ(t->result, 0);
        const enginetest::Output out = enginetest::ReadAll(*t, 1000, false);
        ASSERT_GE(out.frames.size(), 50u);
        // Example: an AC-3 first pts 9000 ticks after the video's gives 100 ms and 4800 samples
        // for track 0; track 1 adds 18000 ticks, giving 300 ms and 14400.
        const int64_t startMs = (first + track * enginetest::kSecondAc3DelayMs * 90 - video) / 90;
        // Clamped to 0 when the sound would start before the first picture.
        const size_t expected = size_t(std::max<int64_t>(0, startMs * kRate / 1000));
        const size_t loud = FirstLoud(out.pcm);
        // One sample early is allowed; the 400-sample bound, about 8.3 ms, leaves room for the
        // tone to rise to 2000.
        EXPECT_GE(loud + 1, expected) << "track " << track;
        EXPECT_LT(loud, expected + 400) << "track " << track;
    }
}

// dvdauthor numbers AC-3 0x80 and DTS 0x88 both as stream 0: the chosen
// coding alone is decoded, so the sound runs with the pictures (a second
// track's PCM on top would hold pictures back).
TEST(EngineTracks, WhereCodingsShareANumberTheChosenOneAloneIsDecoded) {
    // An AC-3 and a DTS track authored on the spot; coding 6 and then coding 0 is chosen.
    dvdfix::ProgramSpec spec;
    spec.mp2 = false;
    spec.lpcmChannels = 0;
    spec.dts = true;
    const dvdfix::TitleSet set = dvdfix::AuthorTitleSet({{spec}}, false);
    for (const int coding : {6, 0}) {
        SCOPED_TRACE("coding " + std::to_string(coding));
        dvdengine::EngineOptions options = enginetest::Neutral(0);
        options.audioCoding = coding;
        auto t = enginetest::Open(set.ifo, options);
        ASSERT_EQ(t->result, 0);
        const enginetest::Output out = enginetest::ReadAll(*t, 1000, false);
        ASSERT_EQ(out.frames.size(), 50u);
        for (size_t i = 0; i < out.frames.size(); ++i) EXPECT_EQ(out.frames[i].index, int(i));
        // Exactly 50 pictures × 1920 samples × 2 channels; PCM from a second track would change
        // this count.
        ASSERT_EQ(out.pcm.size(), size_t(50 * 1920 * 2));
        // The last 16384 stereo frames must peak within 3 Hz of the first tone's frequency.
        const int16_t* tail = out.pcm.data() + out.pcm.size() - 2 * 16384;
        EXPECT_NEAR(fixtures::DominantFrequency(tail, 16384, 2, kRate), fixtures::ToneFrequency(0),
                    3);
    }
}

TEST(EngineTracks, TheChosenSubpictureTrackIsTheOneDrawn) {
    const dvdfix::TitleSet& set = enginetest::TracksSet();
    std::vector<enginetest::Output> runs;
    // Run 0, with track -1, is the baseline that runs 1 and 2 (tracks 0 and 1) are compared
    // against.
    for (int track : {-1, 0, 1}) {
        dvdengine::EngineOptions options = enginetest::Neutral(0);
        options.subpictureTrack = track;
        auto t = enginetest::Open(set.ifo, options);
        ASSERT_EQ(t->result, 0);
        runs.push_back(enginetest::ReadAll(*t, 1000, true));
        ASSERT_EQ(runs.back().frames.size(), 50u);
    }
    // Mean luma change inside the cue's rectangle, and any change outside it.
    auto change = [&](int run, int frame, double* inside, int* outside) {
        const std::vector<uint8_t>& a = runs[0].frames[size_t(frame)].y;
        const std::vector<uint8_t>& b = runs[size_t(run)].frames[size_t(frame)].y;
        double sum = 0;
        int n = 0;
        *outside = 0;
        for (int y = 0; y < 288; ++y)
            for (int x = 0; x < 352; ++x) {
                const int d = std::abs(int(a[size_t(y * 352 + x)]) - int(b[size_t(y * 352 + x)]));
                // The cue's rectangle is x 76 to 275 and y 230 to 269, so n is always 8000; any
                // changed pixel outside it fails the test.
                if (x >= 76 && x < 276 && y >= 230 && y < 270) {
                    sum += d;
                    ++n;
                } else if (d) {
                    ++*outside;
                }
            }
        *inside = sum / n;
    };
    // Track 0 shows from 0.4 to 1.2 s, track 1 from 1.4 s on.
    struct Expect {
        int run, frame;
        bool drawn;
    };
    // Frames 20 and 40 are 0.8 s and 1.6 s at 25 pictures a second: inside track 0's span only and
    // inside track 1's only.
    for (const Expect& e :
         {Expect{1, 20, true}, Expect{1, 40, false}, Expect{2, 20, false}, Expect{2, 40, true}}) {
        double inside = 0;
        int outside = 0;
        change(e.run, e.frame, &inside, &outside);
        EXPECT_EQ(outside, 0) << "track " << e.run - 1 << " frame " << e.frame;
        if (e.drawn)
            EXPECT_GT(inside, 20.0) << "track " << e.run - 1 << " frame " << e.frame;
        else
            EXPECT_EQ(inside, 0.0) << "track " << e.run - 1 << " frame " << e.frame;
    }
}

}  // namespace

// Audio transcodes end to end: codecs at other rates and layouts, -vol
// sample-exact (and saturating) on lossless audio, -map_channel, -async.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ConverterTestSupport.h"
#include "EncodeSupport.h"
#include "ProbeSupport.h"
#include "Fixtures.h"

namespace {

using convprobe::ProbeFile;
using enctest::Convert;
using enctest::OutPath;

// The options follow -vn on the command line; codec, rate and channels are what the probe must
// find.
struct AudioCase {
    const char* name;
    std::vector<std::string> options;
    const char* extension;
    AVCodecID codec;
    int rate, channels;
};

class AudioTranscode : public ::testing::TestWithParam<AudioCase> {};

TEST_P(AudioTranscode, KeepsTheToneAndTheLength) {
    const AudioCase& ac = GetParam();
    const std::string out = OutPath(std::string("audio-") + ac.name + "." + ac.extension);
    // Video is dropped, so only the audio stream is converted.
    std::vector<std::string> words{"-i", fixtures::H264AacMp4(), "-vn"};
    words.insert(words.end(), ac.options.begin(), ac.options.end());
    words.push_back(out);
    const enctest::Run r = Convert(words);
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szStep << ": " << r.result.szReason;
    const convprobe::Probe p = ProbeFile(out);
    const convprobe::StreamProbe* a = p.Of(AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->codec, ac.codec);
    EXPECT_EQ(a->sampleRate, ac.rate);
    EXPECT_EQ(a->channels, ac.channels);
    const fixtures::DecodedAudio d = fixtures::DecodeAudio(out);
    ASSERT_EQ(d.channels, ac.channels);
    // Interleaved samples over channels, then over rate, give seconds: mono at 22050 Hz with 88200
    // samples is 4 s.
    const double seconds = static_cast<double>(d.samples.size()) / d.channels / d.sampleRate;
    EXPECT_NEAR(seconds, 4.0, 0.1);
    // One second from the middle: the left channel carries its tone (mono:
    // both tones mixed), the right channel the other one.
    const int64_t from = static_cast<int64_t>(d.sampleRate) * d.channels;
    const int16_t* mid = d.samples.data() + from;
    const double left = fixtures::ToneAmplitude(mid, d.sampleRate, d.channels, d.sampleRate,
                                                fixtures::ToneFrequency(0));
    const double right = fixtures::ToneAmplitude(mid, d.sampleRate, d.channels, d.sampleRate,
                                                 fixtures::ToneFrequency(1));
    // Mono carries both tones mixed, so each is held to a lower floor.
    if (d.channels == 1) {
        EXPECT_GT(left, 2500);
        EXPECT_GT(right, 2500);
    } else {
        EXPECT_GT(left, 7000);
        EXPECT_LT(right, 700);
        // mid + 1 starts on the second channel, which must carry the second tone.
        const double r = fixtures::ToneAmplitude(mid + 1, d.sampleRate, d.channels, d.sampleRate,
                                                 fixtures::ToneFrequency(1));
        EXPECT_GT(r, 7000);
    }
}

// pcm8k keeps the source's two channels; s16fmt writes 32-bit samples at 44100 Hz.
INSTANTIATE_TEST_SUITE_P(
    Codecs, AudioTranscode,
    ::testing::Values(
        AudioCase{"mp3mono22k",
                  {"-c:a", "libmp3lame", "-ar", "22050", "-ac", "1"},
                  "mp3",
                  AV_CODEC_ID_MP3,
                  22050,
                  1},
        AudioCase{"ac3surround",
                  {"-c:a", "ac3", "-ar", "48000", "-ac", "6"},
                  "mkv",
                  AV_CODEC_ID_AC3,
                  48000,
                  6},
        AudioCase{
            "pcm8k", {"-c:a", "pcm_s16le", "-ar", "8000"}, "wav", AV_CODEC_ID_PCM_S16LE, 8000, 2},
        AudioCase{"s16fmt",
                  {"-c:a", "pcm_s32le", "-sample_fmt", "s32"},
                  "wav",
                  AV_CODEC_ID_PCM_S32LE,
                  44100,
                  2}),
    [](const auto& info) { return std::string(info.param.name); });

struct VolumeCase {
    const char* vol;
    int factor;  // vol / 256
};

class Volume : public ::testing::TestWithParam<VolumeCase> {};

// Lossless in, lossless out: every sample is the pattern times vol / 256,
// clipped to 16 bits.
TEST_P(Volume, ScalesEverySampleAndSaturates) {
    const VolumeCase& vc = GetParam();
    const std::string out = OutPath(std::string("vol-") + vc.vol + ".wav");
    const enctest::Run r =
        Convert({"-i", fixtures::Wav48k(), "-vol", vc.vol, "-c:a", "pcm_s16le", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    const fixtures::DecodedAudio d = fixtures::DecodeAudio(out);
    ASSERT_EQ(d.channels, 2);
    // The length must equal the source's, two channels times its per-channel count, so -vol
    // neither adds nor drops samples.
    ASSERT_EQ(static_cast<int64_t>(d.samples.size()),
              2 * fixtures::AudioSampleCount(fixtures::Wav48kSpec()));
    int clipped = 0;
    for (size_t i = 0; i < d.samples.size(); i++) {
        // Sample i is frame i / 2 of channel i % 2; the source value times the factor, clamped to
        // 16 bits, must match exactly.
        const int64_t want =
            std::clamp<int64_t>(int64_t{fixtures::ExpectedSample(static_cast<int64_t>(i / 2),
                                                                 static_cast<int>(i % 2), 48000)} *
                                    vc.factor,
                                -32768, 32767);
        ASSERT_EQ(d.samples[i], want) << "sample " << i;
        if (want == 32767 || want == -32768) clipped++;
    }
    // At ×4 over a thousand samples must reach a limit, so saturation is really exercised.
    if (vc.factor >= 4) {
        EXPECT_GT(clipped, 1000);
    }
}

INSTANTIATE_TEST_SUITE_P(Factors, Volume,
                         ::testing::Values(VolumeCase{"256", 1}, VolumeCase{"512", 2},
                                           VolumeCase{"1024", 4}),
                         [](const auto& info) { return std::string("vol") + info.param.vol; });

// Output channel 0 takes input channel 2 and output channel 1 takes input channel 0, in option
// order.
TEST(MapChannel, PicksAndOrdersChannelsExactly) {
    const std::string out = OutPath("mapchannel.wav");
    const enctest::Run r = Convert({"-i", fixtures::Flac51(), "-map_channel", "0.0.2",
                                    "-map_channel", "0.0.0", "-c:a", "pcm_s16le", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    const fixtures::DecodedAudio d = fixtures::DecodeAudio(out);
    ASSERT_EQ(d.channels, 2);
    // 144,000 samples per channel, 3 s at 48 kHz.
    ASSERT_EQ(d.samples.size(), 2u * 144000u);
    for (size_t n = 0; n < 144000; n++) {
        ASSERT_EQ(d.samples[2 * n], fixtures::ExpectedSample(static_cast<int64_t>(n), 2, 48000))
            << n;
        ASSERT_EQ(d.samples[2 * n + 1], fixtures::ExpectedSample(static_cast<int64_t>(n), 0, 48000))
            << n;
    }
}

TEST(MapChannel, MutedChannelIsSilent) {
    const std::string out = OutPath("mapchannel-mute.wav");
    // "-1" leaves the second output channel muted.
    const enctest::Run r = Convert({"-i", fixtures::Flac51(), "-map_channel", "0.0.1",
                                    "-map_channel", "-1", "-c:a", "pcm_s16le", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    const fixtures::DecodedAudio d = fixtures::DecodeAudio(out);
    ASSERT_EQ(d.channels, 2);
    for (size_t n = 0; n < d.samples.size() / 2; n++) {
        ASSERT_EQ(d.samples[2 * n], fixtures::ExpectedSample(static_cast<int64_t>(n), 1, 48000))
            << n;
        // The muted channel must be exactly zero, not merely quiet.
        ASSERT_EQ(d.samples[2 * n + 1], 0) << n;
    }
}

TEST(MapChannel, BadChannelIsRefused) {
    // Channel 5 does not exist in the stereo source, so the run must fail with a reason naming it.
    const enctest::Run r = Convert({"-i", fixtures::Wav48k(), "-map_channel", "0.0.5", "-c:a",
                                    "pcm_s16le", OutPath("mapchannel-bad.wav")});
    EXPECT_EQ(r.result.eOutcome, CONVERT_FAILED);
    EXPECT_NE(std::string(r.result.szReason).find("invalid audio channel"), std::string::npos)
        << r.result.szReason;
}

// With -async 1 an audio stream that starts 2 s late gets 2 s of silence in
// front; the samples after it are the pattern, exactly.
TEST(AudioSync, LateStartGetsSilenceInFront) {
    const std::string out = OutPath("async-late.wav");
    const enctest::Run r = Convert(
        {"-itsoffset", "2", "-i", fixtures::Wav48k(), "-async", "1", "-c:a", "pcm_s16le", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    const fixtures::DecodedAudio d = fixtures::DecodeAudio(out);
    ASSERT_EQ(d.channels, 2);
    // Two seconds at 48 kHz per channel; the source adds 192,000 more per channel.
    const int64_t silence = 2 * 48000;
    ASSERT_EQ(static_cast<int64_t>(d.samples.size()), 2 * (silence + 192000));
    // The left channel is checked during the silence, the right channel after it.
    for (int64_t n = 0; n < silence; n++) ASSERT_EQ(d.samples[2 * n], 0) << n;
    for (int64_t n = 0; n < 192000; n++)
        ASSERT_EQ(d.samples[2 * (silence + n) + 1], fixtures::ExpectedSample(n, 1, 48000)) << n;
}

struct DriftCase {
    const char* name;
    const char* scale;  // -itsscale: the input clock runs this much faster than its samples
    const char* async;
    // Samples per channel out: the input clock's 4 s (192,000 samples at 1.0)
    // within the tolerance; the compensation trails the drift by about its own
    // size (~100 samples here). At -async 60 it gains at most 60 samples a second.
    int64_t samples, tolerance;
    int maxCompensation;  // 0: no compensation at all
};

class AudioDrift : public ::testing::TestWithParam<DriftCase> {};

// With -async above 1 every frame sets the resampler's compensation to the
// drift (at most -async samples, spread over one second of output), so the
// output follows the input clock; with -async 1 a drift under 0.1 s is left.
TEST_P(AudioDrift, ResamplerFollowsTheInputClock) {
    const DriftCase& dc = GetParam();
    const std::string out = OutPath(std::string("drift-") + dc.name + ".wav");
    convtest::LogCapture log;
    const enctest::Run r = Convert({"-itsscale", dc.scale, "-i", fixtures::Wav48k(), "-async",
                                    dc.async, "-c:a", "pcm_s16le", out});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    int compensations = 0, largest = 0;
    for (const convtest::LogLine& l : log.Lines()) {
        double drift = 0;
        int comp = 0, in = 0;
        // Only compensation lines parse into all three values; other lines are skipped.
        if (std::sscanf(l.text.c_str(),
                        "compensating audio timestamp drift:%lf compensation:%d in:%d", &drift,
                        &comp, &in) != 3)
            continue;
        compensations++;
        // Each compensation is spread over 48,000 input samples, one second.
        EXPECT_EQ(in, 48000) << l.text;
        EXPECT_LE(std::abs(comp), dc.maxCompensation) << l.text;
        // Every logged drift exceeds 50 in size.
        EXPECT_GT(std::fabs(drift), 50) << l.text;
        largest = std::max(largest, std::abs(comp));
    }
    // With compensation allowed, lines must keep coming; with -async 1 none may appear.
    if (dc.maxCompensation) {
        EXPECT_GT(compensations, 10);
    } else {
        EXPECT_EQ(compensations, 0);
    }
    const fixtures::DecodedAudio d = fixtures::DecodeAudio(out);
    ASSERT_EQ(d.channels, 2);
    ASSERT_EQ(d.sampleRate, 48000);
    const int64_t got = static_cast<int64_t>(d.samples.size()) / 2;
    EXPECT_NEAR(static_cast<double>(got), static_cast<double>(dc.samples),
                static_cast<double>(dc.tolerance))
        << "largest compensation " << largest;
    // Still the tones, at (almost) their pitch, in a tenth of a second from the middle.
    const int16_t* mid = d.samples.data() + 2 * 96000;
    EXPECT_NEAR(fixtures::DominantFrequency(mid, 4800, 2, 48000), fixtures::ToneFrequency(0), 2);
    EXPECT_NEAR(fixtures::DominantFrequency(mid + 1, 4800, 2, 48000), fixtures::ToneFrequency(1),
                2);
}

INSTANTIATE_TEST_SUITE_P(Drifts, AudioDrift,
                         ::testing::Values(DriftCase{"stretch", "1.002", "1000", 192384, 120, 1000},
                                           DriftCase{"squeeze", "0.998", "1000", 191616, 120, 1000},
                                           DriftCase{"clipped", "1.002", "60", 192195, 45, 60},
                                           DriftCase{"async1", "1.002", "1", 192000, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The stream input layer over authored titles: the video bytes and the
// payloads dispatched per stream id equal what libavformat demultiplexes
// from the same sectors; LPCM and DTS decode through the dispatch; track
// and coding choice; the AC-3 save mode; damaged input.
#include <gtest/gtest.h>

#include <filesystem>

#include "DvdFixtures.h"
#include "Fixtures.h"
#include "StreamTestSupport.h"
#include "nav/DVDReader.h"
#include "nav/TitleList.h"
#include "stream/DvdReaderSource.h"
#include "stream/StreamInput.h"

namespace fs = std::filesystem;

namespace {

using dvd::DispatchOptions;
using dvd::StreamInput;
using dvdtest::PayloadRecorder;
using dvdtest::PcmRecorder;

// The bytes of a title's cells written to a file, for libavformat.
std::string TitleSectorsFile(const dvdfix::TitleSet& set, int title) {
    // Concatenates the title's cell sectors from the first VOB and writes them to a temporary file
    // named by title and byte count; an existing file of that name is reused instead of written
    // again.
    dvd::TitleList list;
    EXPECT_TRUE(list.VTSParseIFO(set.ifo));
    const std::vector<uint8_t> vob = dvdfix::ReadFile(set.vobs[0]);
    std::vector<uint8_t> out;
    for (const dvd::DVDCellInfo& c : list.Titles()[size_t(title)].pCells)
        out.insert(out.end(), vob.begin() + long(c.llFirstSector * 2048),
                   vob.begin() + long((c.llLastSector + 1) * 2048));
    const std::string path = fixtures::TempDir() + "/title-" + std::to_string(title) + "-" +
                             std::to_string(out.size()) + ".vob";
    if (!fs::exists(path)) dvdfix::WriteFile(path, out);
    return path;
}

// One recorder per consumer the dispatch feeds, the video bytes Refill returns, and the first
// video presentation time, -1 until known.
struct Capture {
    PayloadRecorder ac3, mpa, sub;
    PcmRecorder pcm;
    std::vector<uint8_t> video;
    int64_t firstVideoPts = -1;
};

// Reads the title through the stream input to its end.
void Walk(dvd::ByteReader& source, const DispatchOptions& options, Capture* run,
          bool enableAtFirstVideo = false, size_t piece = 2000) {
    // Reset, pack mode, options and consumers are set before the first Refill; with
    // enableAtFirstVideo, audio stays off until after the first refill, so audio before the first
    // video payload is not delivered.
    StreamInput in(&source);
    in.Reset();
    in.SetPackMode(true);
    in.Dispatch().SetOptions(options);
    in.Dispatch().SetConsumers(&run->ac3, &run->mpa, &run->sub, &run->pcm);
    in.SetAudioEnabled(!enableAtFirstVideo);
    std::vector<uint8_t> buf(piece);
    // Refill returns the count of video bytes placed in buf and 0 at the end, which ends the loop.
    for (size_t n; (n = in.Refill(buf.data(), buf.size())) > 0;) {
        run->video.insert(run->video.end(), buf.begin(), buf.begin() + long(n));
        // Taken after each refill until it is non-negative.
        if (run->firstVideoPts < 0) run->firstVideoPts = in.FirstVideoPresentationTime();
        in.SetAudioEnabled(true);
    }
    // A full walk must end both with the input at its end and with the source reporting kEnd.
    EXPECT_EQ(in.DecodeStatus(), StreamInput::kEndOfInput);
    EXPECT_EQ(in.LastStatus(), dvd::VideoByteSource::Status::kEnd);
}

void WalkTitle(const dvdfix::TitleSet& set, int title, const DispatchOptions& options, Capture* run,
               bool enableAtFirstVideo = false) {
    dvd::TitleList list;
    ASSERT_TRUE(list.VTSParseIFO(set.ifo));
    dvd::DVDReader reader;
    ASSERT_TRUE(reader.DVDReaderOpen(set.vobs, 0, 0, 0, &list, title, 1, false, 0))
        << reader.LastError();
    dvd::DvdReaderSource source(reader);
    Walk(source, options, run, enableAtFirstVideo);
}

// Audio and subpicture track 0, with every other option left at its default.
DispatchOptions Track0() {
    DispatchOptions o;
    o.audioTrack = 0;
    o.subpictureTrack = 0;
    return o;
}

// Leading silence, then the pattern from sample 0 on both channels.
void ExpectSilenceThenPattern(const std::vector<int16_t>& s, int64_t silence, int64_t samples) {
    ASSERT_EQ(int64_t(s.size()), 2 * (silence + samples));
    for (int64_t i = 0; i < silence; ++i) {
        ASSERT_EQ(s[size_t(2 * i)], 0) << i;
        ASSERT_EQ(s[size_t(2 * i + 1)], 0) << i;
    }
    for (int64_t i = 0; i < samples; ++i) {
        ASSERT_EQ(s[size_t(2 * (silence + i))], fixtures::ExpectedSample(i, 0, 48000)) << i;
        ASSERT_EQ(s[size_t(2 * (silence + i) + 1)], fixtures::ExpectedSample(i, 1, 48000)) << i;
    }
}

// Each title is demultiplexed by libavformat from its cell bytes and walked through the dispatch;
// video (0xE0), AC-3 0x80, MPEG audio 0xC0 and subpicture 0x20 payloads must match, each audio
// stream starting once.
TEST(StreamDispatch, PayloadsPerStreamEqualLibavformat) {
    for (int title = 0; title < 3; ++title) {
        SCOPED_TRACE("title " + std::to_string(title));
        const dvdfix::Demuxed ref =
            dvdfix::DemuxWithLibav({TitleSectorsFile(dvdfix::AuthoredSet(), title)});
        Capture run;
        WalkTitle(dvdfix::AuthoredSet(), title, Track0(), &run);
        ASSERT_FALSE(ref.bytes.at(0xE0).empty());
        EXPECT_TRUE(run.video == ref.bytes.at(0xE0));
        EXPECT_TRUE(run.ac3.bytes[0x80] == ref.bytes.at(0x80));
        EXPECT_EQ(run.ac3.starts[0x80], 1);
        EXPECT_EQ(run.ac3.packets[0x80], int(ref.packets.at(0x80).size()));
        EXPECT_TRUE(run.mpa.bytes[0xC0] == ref.bytes.at(0xC0));
        EXPECT_EQ(run.mpa.starts[0xC0], 1);
        EXPECT_TRUE(run.sub.bytes[0x20] == ref.bytes.at(0x20));
        // LPCM: silence up to the first LPCM time, then every sample of the packets.
        int64_t lpcmSamples = 0;
        // Each reference packet, less its first 3 bytes, holds 4 bytes per sample frame.
        for (const auto& p : ref.packets.at(0xA0)) lpcmSamples += int64_t(p.size() - 3) / 4;
        // pts is in 90 kHz ticks: / 90 gives milliseconds and * 48 gives samples at 48 kHz, so
        // 45000 ticks is 500 ms, 24000 samples; integer division drops any partial millisecond
        // first.
        const int64_t silence = ref.pts.at(0xA0)[0] / 90 * 48;
        if (title < 2) {
            ExpectSilenceThenPattern(run.pcm.samples, silence, lpcmSamples);
        } else {
            // For title 2 only the sample count is checked, not the pattern.
            EXPECT_EQ(int64_t(run.pcm.samples.size()), 2 * (silence + lpcmSamples));
        }
        EXPECT_EQ(run.pcm.rate, 48000);
    }
}

// The same titles read from the split set must dispatch the same video, AC-3, MPEG audio and PCM
// as the single-file set.
TEST(StreamDispatch, SplitVobDispatchesLikeTheWhole) {
    for (int title = 0; title < 3; ++title) {
        Capture whole, split;
        WalkTitle(dvdfix::AuthoredSet(), title, Track0(), &whole);
        WalkTitle(dvdfix::SplitSet(), title, Track0(), &split);
        EXPECT_TRUE(whole.video == split.video);
        EXPECT_TRUE(whole.ac3.bytes == split.ac3.bytes);
        EXPECT_TRUE(whole.mpa.bytes == split.mpa.bytes);
        EXPECT_TRUE(whole.pcm.samples == split.pcm.samples);
    }
}

// Audio enabled at the first video payload, as the engine does: the LPCM
// track gets silence for its lead over the first video time.
TEST(StreamDispatch, LpcmStartsAgainstTheFirstVideoTime) {
    const dvdfix::Demuxed ref =
        dvdfix::DemuxWithLibav({TitleSectorsFile(dvdfix::AuthoredSet(), 1)});
    Capture run;
    WalkTitle(dvdfix::AuthoredSet(), 1, Track0(), &run, true);
    ASSERT_GE(run.firstVideoPts, 0);
    // The LPCM packets taken are those after the first video packet.
    const auto& packets = ref.packets.at(0xA0);
    const auto& pts = ref.pts.at(0xA0);
    int64_t skipped = 0;
    size_t first = 0;
    const int64_t total = [&] {
        int64_t t = 0;
        for (const auto& p : packets) t += int64_t(p.size() - 3) / 4;
        return t;
    }();
    const int64_t decoded = int64_t(run.pcm.samples.size() / 2);
    // Find the packet whose time gives the silence seen.
    for (; first < packets.size(); ++first) {
        // For example, pts 90000 is 1000 ms; with the first video at 400 ms the silence is 600 *
        // 48 = 28800 samples; the loop stops at the first packet whose silence plus the samples
        // left from it on equals the samples decoded.
        const int64_t silence = (pts[first] / 90 - run.firstVideoPts) * 48;
        if (silence >= 0 && silence + (total - skipped) == decoded) break;
        skipped += int64_t(packets[first].size() - 3) / 4;
    }
    ASSERT_LT(first, packets.size());
    const int64_t silence = (pts[first] / 90 - run.firstVideoPts) * 48;
    for (int64_t i = 0; i < silence; ++i) ASSERT_EQ(run.pcm.samples[size_t(2 * i)], 0);
    // The first 1000 left-channel samples after the silence must continue the pattern from sample
    // `skipped`, the count held by the packets dropped.
    for (int64_t i = 0; i < 1000; ++i)
        ASSERT_EQ(run.pcm.samples[size_t(2 * (silence + i))],
                  fixtures::ExpectedSample(skipped + i, 0, 48000));
    // The AC-3 payloads are the tail of the track, whole packets.
    const std::vector<uint8_t>& all = ref.bytes.at(0x80);
    const std::vector<uint8_t>& got = run.ac3.bytes[0x80];
    ASSERT_FALSE(got.empty());
    ASSERT_LE(got.size(), all.size());
    EXPECT_TRUE(std::equal(got.rbegin(), got.rend(), all.rbegin()));
}

// coding is the IFO coding plus one, 0 for any: 1 picks AC-3 only, 3 MPEG audio only, 5 LPCM only,
// and track 1 gets no audio; no subpicture track is set, so that recorder stays empty in every
// case.
TEST(StreamDispatch, TrackAndCodingChoice) {
    struct Case {
        int track;
        int coding;  // IFO coding + 1; 0 any
        bool ac3, mpa, lpcm;
    };
    const Case cases[] = {{0, 0, true, true, true},
                          {0, 1, true, false, false},
                          {0, 3, false, true, false},
                          {0, 5, false, false, true},
                          {1, 0, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("track " + std::to_string(c.track) + " coding " + std::to_string(c.coding));
        DispatchOptions o;
        o.audioTrack = c.track;
        o.codingCode = c.coding;
        Capture run;
        WalkTitle(dvdfix::AuthoredSet(), 1, o, &run);
        EXPECT_EQ(!run.ac3.bytes[0x80].empty(), c.ac3);
        EXPECT_EQ(!run.mpa.bytes[0xC0].empty(), c.mpa);
        EXPECT_EQ(!run.pcm.samples.empty(), c.lpcm);
        EXPECT_TRUE(run.sub.bytes.empty());
        EXPECT_FALSE(run.video.empty());
    }
}

// With save mode and coding 1, the AC-3 stream goes to the file instead of the consumers, so
// neither the AC-3 recorder nor PCM receives anything.
TEST(StreamDispatch, Ac3SaveModeWritesToTheGivenPath) {
    const std::string folder = dvdfix::NewFolder("ac3save");
    DispatchOptions o;
    o.saveAc3 = true;
    o.codingCode = 1;
    o.ac3SavePath = folder + "/track.ac3";
    Capture run;
    WalkTitle(dvdfix::AuthoredSet(), 0, o, &run);
    const dvdfix::Demuxed ref =
        dvdfix::DemuxWithLibav({TitleSectorsFile(dvdfix::AuthoredSet(), 0)});
    const std::vector<uint8_t>& all = ref.bytes.at(0x80);
    size_t sync = 0;
    while (sync + 1 < all.size() && !(all[sync] == 0x0B && all[sync + 1] == 0x77)) ++sync;
    EXPECT_TRUE(dvdfix::ReadFile(o.ac3SavePath) ==
                std::vector<uint8_t>(all.begin() + long(sync), all.end()));
    EXPECT_TRUE(run.ac3.bytes.empty());
    EXPECT_TRUE(run.pcm.samples.empty());
    // No path: nothing is written anywhere, and the reason is kept.
    o.ac3SavePath.clear();
    // The second walk sets no consumers and leaves the save path empty; the dispatch must keep an
    // error, and no file of that fixed name may appear in the working directory.
    dvd::TitleList list;
    ASSERT_TRUE(list.VTSParseIFO(dvdfix::AuthoredSet().ifo));
    dvd::DVDReader reader;
    ASSERT_TRUE(reader.DVDReaderOpen(dvdfix::AuthoredSet().vobs, 0, 0, 0, &list, 0, 1, false, 0));
    dvd::DvdReaderSource source(reader);
    StreamInput in(&source);
    in.Reset();
    in.SetPackMode(true);
    in.Dispatch().SetOptions(o);
    std::vector<uint8_t> buf(4096);
    while (in.Refill(buf.data(), buf.size()) > 0) {
    }
    EXPECT_FALSE(in.Dispatch().LastError().empty());
    EXPECT_FALSE(fs::exists("mplayer"));
}

// LPCM of other widths and channel counts, through the dispatch of a program stream.
TEST(StreamDispatch, LpcmWidthsAndChannels) {
    struct Case {
        int channels, bits;
    };
    for (const Case c :
         {Case{1, 16}, Case{2, 24}, Case{6, 16}, Case{8, 24}, Case{6, 24}, Case{1, 24}}) {
        SCOPED_TRACE(std::to_string(c.channels) + " ch " + std::to_string(c.bits) + " bits");
        dvdfix::ProgramSpec spec;
        spec.frames = 25;
        spec.ac3Streams = 0;
        spec.mp2 = false;
        spec.lpcmChannels = c.channels;
        spec.lpcmBits = c.bits;
        const std::string file = dvdfix::ProgramStream(spec);
        const dvdfix::Demuxed ref = dvdfix::DemuxWithLibav({file});
        dvdtest::MemoryReader source(dvdfix::ReadFile(file), 3000);
        Capture run;
        Walk(source, Track0(), &run);
        const int64_t silence = ref.pts.at(0xA0)[0] / 90 * 48;
        const auto& s = run.pcm.samples;
        const int64_t frames = int64_t(s.size() / 2) - silence;
        int64_t refBytes = 0;
        for (const auto& p : ref.packets.at(0xA0)) refBytes += int64_t(p.size() - 3);
        // 3 bytes a sample at 24 bits and 2 at 16, so 6 channels at 24 bits make 18-byte frames;
        // the reference is checked first, so a fixture fault shows apart from a decode fault.
        const int64_t frameBytes = c.channels * (c.bits == 24 ? 3 : 2);
        ASSERT_EQ(refBytes / frameBytes, 25 * 48000 / 25)
            << "packets " << ref.packets.at(0xA0).size();
        ASSERT_EQ(frames, 25 * 48000 / 25);
        for (int64_t i = 0; i < frames; ++i) {
            auto expect = [&](int ch) -> int16_t {
                const int16_t v = fixtures::ExpectedSample(i, ch, 48000);
                if (c.bits == 16) return v;
                // The 24-bit value is the 16-bit one shifted up a byte with (i * 37 + ch * 11) &
                // 0xFF as its low byte, then rounded back with lrint and clamped; for v = 1000 at
                // i = 1, ch = 0 the low byte is 37, 256037 / 256 ≈ 1000.14, giving 1000.
                const int32_t wide = int32_t(v) * 256 + ((int(i) * 37 + ch * 11) & 0xFF);
                return int16_t(std::clamp<long>(std::lrint(wide / 256.0), -32768, 32767));
            };
            // Mono input must come out the same on both sides.
            const int16_t left = expect(0), right = c.channels == 1 ? left : expect(1);
            ASSERT_EQ(s[size_t(2 * (silence + i))], left) << i;
            ASSERT_EQ(s[size_t(2 * (silence + i) + 1)], right) << i;
        }
    }
}

// A DTS stream decoded through the dispatch must give more than 30000 stereo frames at 48000 Hz.
TEST(StreamDispatch, DtsThroughLibdca) {
    dvdfix::ProgramSpec spec;
    spec.frames = 25;
    spec.ac3Streams = 0;
    spec.mp2 = false;
    spec.lpcmChannels = 0;
    spec.dts = true;
    const std::string file = dvdfix::ProgramStream(spec);
    dvdtest::MemoryReader source(dvdfix::ReadFile(file), 4096);
    Capture run;
    Walk(source, Track0(), &run);
    const std::vector<int16_t>& s = run.pcm.samples;
    ASSERT_GT(s.size(), size_t(2 * 30000));
    EXPECT_EQ(run.pcm.rate, 48000);
    // The tones come back on their sides.
    const size_t tail = s.size() - 2 * 16384;
    EXPECT_NEAR(fixtures::DominantFrequency(s.data() + tail, 16384, 2, 48000),
                fixtures::ToneFrequency(0), 3);
    EXPECT_NEAR(fixtures::DominantFrequency(s.data() + tail + 1, 16384, 2, 48000),
                fixtures::ToneFrequency(1), 3);
    // The left tone must also be loud, above 5000 in amplitude, not just dominant.
    EXPECT_GT(fixtures::ToneAmplitude(s.data() + tail, 16384, 2, 48000, fixtures::ToneFrequency(0)),
              5000);
}

// Input cut or bit-flipped anywhere ends the walk with a status, never a crash.
TEST(StreamDispatchDamage, TruncatedAndBitFlippedInput) {
    const std::string vob = dvdfix::AuthoredSet().vobs[0];
    std::vector<std::string> files;
    for (double f : {0.05, 0.33, 0.71}) files.push_back(fixtures::TruncatedFractionCopy(vob, f));
    for (uint32_t seed = 1; seed <= 6; ++seed)
        files.push_back(fixtures::BitFlippedCopy(vob, seed, 400, 0));
    for (const std::string& f : files) {
        // 4096 and 777 bytes per piece, the second matching no sector or packet boundary.
        for (size_t piece : {size_t(4096), size_t(777)}) {
            dvdtest::MemoryReader source(dvdfix::ReadFile(f), piece);
            Capture run;
            DispatchOptions o = Track0();
            StreamInput in(&source);
            in.Reset();
            in.SetPackMode(true);
            in.Dispatch().SetOptions(o);
            in.Dispatch().SetConsumers(&run.ac3, &run.mpa, &run.sub, &run.pcm);
            std::vector<uint8_t> buf(4096);
            while (in.Refill(buf.data(), buf.size()) > 0) {
            }
            // The walk ends when Refill returns 0, and only the decode status that remains is
            // checked.
            EXPECT_GE(in.DecodeStatus(), 50);
        }
    }
}

}  // namespace

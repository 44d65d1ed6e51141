// Subpictures authored by spumux, decoded here and by libavcodec's dvdsub
// decoder: same bitmap at the same place, same display times; damaged copies
// of the units stay in bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "DecoderSupport.h"

namespace spufix {
namespace {

// Whole units out of the subpicture packets, with the time stamp of the
// packet that starts each.
struct Unit {
    int64_t pts;
    std::vector<uint8_t> bytes;
};

// Payloads are appended to one buffer, and each unit's first two bytes give its whole length
// big-endian, size field included. A unit is cut off as soon as that many bytes are held. For
// example, 0x00 0x2A followed by 40 more bytes makes one 42-byte unit. The time stamp is taken
// only from a packet that arrives while nothing is held.
std::vector<Unit> UnitsOf(const std::vector<SubpicturePacket>& packets) {
    std::vector<Unit> units;
    std::vector<uint8_t> held;
    int64_t pts = 0;
    for (const SubpicturePacket& p : packets) {
        if (held.empty()) pts = p.pts;
        held.insert(held.end(), p.data.begin(), p.data.end());
        // Drains every complete unit the held bytes contain. The bytes of an unfinished unit stay
        // held and are joined by the next packet's payload.
        while (held.size() >= 2 && held.size() >= size_t(held[0] << 8 | held[1])) {
            const size_t size = size_t(held[0] << 8 | held[1]);
            units.push_back(Unit{pts, std::vector<uint8_t>(held.begin(), held.begin() + size)});
            held.erase(held.begin(), held.begin() + size);
        }
    }
    return units;
}

// The reference subtitle drawn on a canvas-sized grid as (contrast, index).
std::vector<CanvasSample> ReferenceCanvas(const ReferenceSubtitle& sub, int width, int height) {
    // {0, -1} is the empty sample, the same one the tests read from the decoder's canvas where
    // nothing is shown.
    std::vector<CanvasSample> grid(size_t(width) * height, CanvasSample{0, -1});
    for (const ReferenceRect& r : sub.rects)
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) {
                const int cx = r.x + x, cy = r.y + y;
                // Rects may reach past the canvas, as in the PastTheRightEdge and Wide720Over352
                // cases, and those pixels are dropped.
                if (cx < 0 || cy < 0 || cx >= width || cy >= height) continue;
                const uint32_t argb = r.palette.at(r.pixels[size_t(y) * r.w + x]);
                // Alpha 0 to 255 divided by 17 gives the contrast 0 to 15: 255 gives 15, and 136
                // gives 8. The red level of the grey test palette gives back the palette index.
                const int alpha = int(argb >> 24);
                // A fully transparent pixel leaves the sample empty, so the palette index of a
                // transparent colour is never compared.
                if (alpha == 0) continue;
                grid[size_t(cy) * width + cx] =
                    CanvasSample{alpha / 17, TestPaletteIndex(uint8_t(argb >> 16))};
            }
    return grid;
}

// Mismatches between the decoder's canvas and the reference (first few reported).
int CompareWithReference(const SubpictureCanvas& canvas, const ReferenceSubtitle& sub,
                         int& visible) {
    const std::vector<CanvasSample> want = ReferenceCanvas(sub, canvas.width(), canvas.height());
    int bad = 0;
    visible = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const CanvasSample got = SampleAt(canvas, x, y);
            const CanvasSample& expected = want[size_t(y) * canvas.width() + x];
            // Counts the reference's visible pixels, so that a caller can tell that an all-empty
            // match did not pass for a correct one.
            if (expected.contrast) ++visible;
            if (got == expected) continue;
            // Every mismatch is counted, but only the first five are reported.
            if (++bad <= 5)
                ADD_FAILURE() << "at (" << x << ", " << y << "): contrast " << got.contrast
                              << " index " << got.index << ", reference " << expected.contrast
                              << " / " << expected.index;
        }
    return bad;
}

// Three visible colours on a transparent ground, with a frame of the first
// colour reaching the image's edges.
RgbaImage Caption(int w, int h) {
    RgbaImage image(w, h);
    // An opaque white fill, then a transparent inside, leaves a 2-pixel white frame on all four
    // edges.
    image.fill(0, 0, w, h, 255, 255, 255);
    image.fill(2, 2, w - 4, h - 4, 0, 0, 0, 0);
    image.fill(w / 5, h / 4, w / 2, h / 2, 255, 0, 0);
    image.fill(w / 3, h / 3, w / 7 + 1, h / 3 + 1, 0, 0, 255);
    // A blue bar 5 pixels wide starting 9 pixels from the right, so it stops 4 pixels short of the
    // edge and clear of the frame.
    image.fill(w - 9, 3, 5, h - 6, 0, 0, 255);
    return image;
}

struct SpumuxCase {
    const char* name;
    SpumuxSpec spec;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const SpumuxCase& c, std::ostream* out) { *out << c.name; }

SpumuxSpec OneCue(int width, int height, int x, int y, RgbaImage image) {
    SpumuxSpec spec;
    spec.width = width;
    spec.height = height;
    // 25 frames at 25 fps is one second of video, so the cue from 0.3 to 0.8 s lies inside it.
    spec.frameCount = 25;
    spec.cues.push_back(SpumuxCue{0.3, 0.8, x, y, std::move(image)});
    return spec;
}

class SpumuxSubpicture : public ::testing::TestWithParam<SpumuxCase> {};

TEST_P(SpumuxSubpicture, LandsWithTheReferenceBitmapAndPosition) {
    const SpumuxSpec& spec = GetParam().spec;
    const std::vector<Unit> units =
        UnitsOf(ReadSubpicturePackets(SpumuxProgramStream(spec, GetParam().name)));
    // spumux is expected to write exactly one unit per cue.
    ASSERT_EQ(units.size(), spec.cues.size());
    SubpictureDecoder decoder = TestDecoder(spec.width, spec.height);
    for (const Unit& unit : units) {
        // Pieces of at most 2000 bytes, as the stream input layer hands them over.
        int decoded = 0;
        // A unit of 4500 bytes goes in as 2000, 2000 and 500 bytes. The decoder must hold the
        // partial unit across calls and report the decode only once, with the last piece.
        for (size_t at = 0; at < unit.bytes.size(); at += 2000) {
            const size_t n = std::min<size_t>(2000, unit.bytes.size() - at);
            const SubpictureChunkResult r =
                decoder.decode_subpicture_chunk(unit.bytes.data() + at, n, 0.0);
            EXPECT_EQ(r.rejected, 0) << r.error;
            decoded += r.decoded;
        }
        ASSERT_EQ(decoded, 1);
        int visible = 0;
        EXPECT_EQ(CompareWithReference(decoder.canvas(), ReferenceDecode(unit.bytes), visible), 0);
        // More than 100 visible reference pixels shows that the caption was actually drawn on the
        // canvas.
        EXPECT_GT(visible, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Images, SpumuxSubpicture,
    ::testing::Values(SpumuxCase{"Small352", OneCue(352, 288, 31, 41, Caption(101, 31))},
                      SpumuxCase{"Bottom720", OneCue(720, 576, 40, 500, Caption(640, 57))},
                      // A subpicture authored for 720-wide video over 352-wide video.
                      SpumuxCase{"Wide720Over352", OneCue(352, 288, 0, 200, Caption(720, 40))},
                      SpumuxCase{"PastTheRightEdge", OneCue(352, 288, 300, 100, Caption(120, 30))},
                      SpumuxCase{"PastTheBottom", OneCue(352, 288, 60, 270, Caption(100, 40))}),
    [](const auto& info) { return std::string(info.param.name); });

SpumuxSpec ThreeCues() {
    SpumuxSpec spec;
    // Uses the default 352x288 size; 100 frames at 25 fps is 4 s, past the last cue's end at 3.5
    // s.
    spec.frameCount = 100;
    spec.cues.push_back(SpumuxCue{0.5, 1.2, 20, 200, Caption(80, 20)});
    spec.cues.push_back(SpumuxCue{1.5, 2.9, 40, 220, Caption(120, 24)});
    spec.cues.push_back(SpumuxCue{3.0, 3.5, 60, 240, Caption(60, 16)});
    return spec;
}

TEST(SpumuxSubpictureTimes, StartAndEndFollowTheStopDelayAndTheHold) {
    const SpumuxSpec spec = ThreeCues();
    const std::vector<Unit> units =
        UnitsOf(ReadSubpicturePackets(SpumuxProgramStream(spec, "spumux-times")));
    ASSERT_EQ(units.size(), spec.cues.size());
    SubpictureDecoder decoder = TestDecoder(spec.width, spec.height);
    constexpr double kMuxDelay = 0.54;  // the program stream's start time
    for (size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(i);
        // The 90 kHz stamp is truncated to whole milliseconds first: pts 72045 gives 800 ms, that
        // is 0.8 s.
        const double base = double(units[i].pts / 90) / 1000.0;
        ASSERT_EQ(Feed(decoder, units[i].bytes, base).decoded, 1);
        const ReferenceSubtitle ref = ReferenceDecode(units[i].bytes);
        // The reference counts delays in 1024/90000 s, the decoder in 1/88 s.
        const double refStart = base + ref.startMs / 1000.0;
        const double refEnd = base + ref.endMs / 1000.0;
        EXPECT_NEAR(decoder.start_time(), refStart, 0.002 + 0.0015 * (refStart - base));
        // The decoder's end lies 0.3 s after the reference's stop time, which is the hold this
        // test is named for.
        EXPECT_NEAR(decoder.end_time(), refEnd + 0.3, 0.002 + 0.0015 * (refEnd - base));
        // And both where the script put the cue, within a frame.
        EXPECT_NEAR(decoder.start_time(), spec.cues[i].start + kMuxDelay, 0.041);
        EXPECT_NEAR(decoder.end_time(), spec.cues[i].end + kMuxDelay + 0.3, 0.041);
        const double middle = (decoder.start_time() + decoder.end_time()) / 2;
        EXPECT_TRUE(decoder.shows_at(middle));
        EXPECT_FALSE(decoder.shows_at(decoder.start_time() - 0.01));
        EXPECT_FALSE(decoder.shows_at(decoder.end_time() + 0.01));
    }
}

// Damaged copies of spumux units: bit flips and truncations, fed whole and in
// small pieces. Under AddressSanitizer any read or write out of bounds fails.
TEST(SpumuxSubpictureDamage, DamagedUnitsStayInBounds) {
    const SpumuxSpec spec = ThreeCues();
    const std::vector<Unit> units =
        UnitsOf(ReadSubpicturePackets(SpumuxProgramStream(spec, "spumux-times")));
    ASSERT_FALSE(units.empty());
    // A fixed seed, so the same damage is repeated on every run.
    std::mt19937 random(1234);
    int decoded = 0, rejected = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = units[size_t(round) % units.size()].bytes;
        // Between 1 and 8 flipped bits per round, each on a random bit of a random byte.
        const int flips = 1 + round % 8;
        for (int f = 0; f < flips; ++f)
            bytes[random() % bytes.size()] ^= uint8_t(1u << (random() % 8));
        // Every third round is truncated to a random length below the original, which can be zero.
        // An empty unit feeds nothing and only exercises the overlay.
        if (round % 3 == 1) bytes.resize(random() % bytes.size());
        // Alternates the canvas size. At 64x48 the cues' areas, placed at rows 200 and below, lie
        // entirely off the canvas.
        const int width = (round % 2) ? 352 : 64;
        const int height = (round % 2) ? 288 : 48;
        SubpictureDecoder decoder = TestDecoder(width, height, int(random() % 41) - 20);
        // Pieces of 1 to 300 bytes, so splits fall anywhere, including inside the size field.
        const size_t piece = 1 + random() % 300;
        for (size_t at = 0; at < bytes.size(); at += piece) {
            const SubpictureChunkResult r = decoder.decode_subpicture_chunk(
                bytes.data() + at, std::min(piece, bytes.size() - at), 1.0);
            decoded += r.decoded;
            rejected += r.rejected;
        }
        // When there is a content range (first row at or before the last row), its last row must
        // lie inside the canvas. An empty range maps to 0 and passes.
        EXPECT_LE(decoder.first_content_row() <= decoder.last_content_row()
                      ? decoder.last_content_row()
                      : 0,
                  height - 1);
        // A packed 4:2:0 picture of w*h*3/2 bytes: 152064 for 352x288. The overlay must stay
        // inside it.
        std::vector<uint8_t> picture(size_t(width) * height * 3 / 2, 50);
        decoder.overlay_subpicture(PackedYuv420View(picture.data(), width, height));
    }
    // At least one damaged unit still decodes, so the decode path runs and not only rejection.
    EXPECT_GT(decoded, 0);
}

}  // namespace
}  // namespace spufix

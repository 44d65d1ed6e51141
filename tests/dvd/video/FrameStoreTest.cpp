// Picture output: field modes, luma gain and offset, the overlay hook, the
// queue limit and its audio alignment.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "video/DecodeStatus.h"
#include "video/FrameStore.h"

namespace {

using namespace dvdvideo;

// A 16x8 luma / 8x4 chroma geometry and frames whose sample values encode
// (frame, line) so a line's origin can be read back.
struct Fixture {
    FrameGeometry g;
    std::vector<uint8_t> storage;
    FramePlanes planes;

    // Places the three planes back to back in one buffer. Luma takes 16*8 = 128 bytes and each
    // chroma plane 8*4 = 32, so plane 1 starts at offset 128 and plane 2 at offset 160.
    Fixture() {
        g.mbWidth = 1;
        g.mbHeight = 1;
        g.codedWidth = 16;
        g.codedHeight = 8;
        g.chromaWidth = 8;
        g.chromaHeight = 4;
        g.displayWidth = 16;
        g.displayHeight = 8;
        storage.resize(16 * 8 + 2 * 8 * 4);
        planes.plane[0] = storage.data();
        planes.plane[1] = planes.plane[0] + 128;
        planes.plane[2] = planes.plane[1] + 32;
    }
    void Paint(int frame) {
        for (int c = 0; c < 3; ++c) {
            const int w = c ? 8 : 16, h = c ? 4 : 8;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    planes.plane[c][y * w + x] = uint8_t(100 * frame + 10 * y + c);
        }
    }
    // Fills all three planes with a single value, for tests that read only one sample.
    void Paint(uint8_t v) { std::fill(storage.begin(), storage.end(), v); }
};

// Reads the first sample of line y in plane c, using the fixture's row widths: 16 for luma and 8
// for chroma.
int Line(const OutputFrame& f, int c, int y) { return f.plane[c][y * (c ? 8 : 16)]; }

// Records every callback. DrawOverlay also writes 7 into the first luma sample, so a test can tell
// whether the overlay drew on the picture that is handed out.
class Hooks : public FrameStoreHooks {
public:
    void AlignAudio(int queued) override { aligned.push_back(queued); }
    void DrawOverlay(PictureView& v) override {
        views.push_back(v);
        v.plane[0][0] = 7;  // the overlay's mark
    }
    void Message(const char* text, int level) override {
        messages.push_back(std::to_string(level) + text);
    }
    void StopDecoding() override { ++stops; }
    std::vector<int> aligned;
    std::vector<PictureView> views;
    std::vector<std::string> messages;
    int stops = 0;
};

// A store over the fixture's geometry that reports to hooks.
struct HookedStore {
    int status = 0;
    Fixture fx;
    // status is declared before store, so it is constructed first. The store changes it later, and
    // the tests read h.status afterwards.
    FrameStore store{status};
    Hooks hooks;
    HookedStore() {
        store.SetGeometry(fx.g);
        store.SetHooks(&hooks);
    }
};

// Paints the frame, outputs it with frame as its index, and expects one frame ready to take.
OutputFrame Store(FrameStore& store, Fixture& fx, int frame) {
    fx.Paint(frame);
    store.output_picture(fx.planes, uint32_t(frame));
    OutputFrame f;
    EXPECT_TRUE(store.TakeFrame(f));
    return f;
}

// With default settings the output is a straight copy, and its time is the frame index at 25
// frames per second.
TEST(FrameStore, ModeZeroCopiesTheFrame) {
    int status = 0;
    Fixture fx;
    FrameStore store(status);
    store.SetGeometry(fx.g);
    OutputFrame f = Store(store, fx, 1);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(Line(f, 0, y), 100 + 10 * y);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(Line(f, 2, y), 100 + 10 * y + 2);
    EXPECT_EQ(f.frameIndex, 1u);
    EXPECT_DOUBLE_EQ(f.time, 1 / 25.0);
}

TEST(FrameStore, FieldModesTakeLinesFromThisAndThePreviousFrame) {
    struct Case {
        int mode;
        // Expected source frame of lines 0 and 1 at frame index 1 (-1: interpolated).
        int line0, line1;
    };
    for (const Case c : {Case{1, 1, 0}, Case{2, 0, 1}, Case{3, 1, -1}, Case{4, 0, 0}}) {
        int status = 0;
        Fixture fx;
        FrameStore store(status);
        store.SetGeometry(fx.g);
        FrameStoreSettings s;
        s.fieldMode = c.mode;
        store.SetSettings(s);
        // Frame 0: odd lines interpolated from the even ones, the last copied.
        OutputFrame f0 = Store(store, fx, 0);
        EXPECT_EQ(Line(f0, 0, 1), (0 + 20) >> 1) << c.mode;
        EXPECT_EQ(Line(f0, 0, 7), 60) << c.mode;
        EXPECT_EQ(Line(f0, 1, 3), 21) << c.mode;
        OutputFrame f1 = Store(store, fx, 1);
        EXPECT_EQ(Line(f1, 0, 0), 100 * c.line0) << c.mode;
        if (c.line1 >= 0)
            EXPECT_EQ(Line(f1, 0, 1), 100 * c.line1 + 10) << c.mode;
        else
            EXPECT_EQ(Line(f1, 0, 1), (100 + 120) >> 1) << c.mode;
    }
}

TEST(FrameStore, LumaGainAndOffset) {
    struct Case {
        int gain, offset;
        uint8_t in, out;
    };
    // The expected values fit in * gain / 128 + offset, rounded and clamped to 0..255. For
    // example, 240 + 20 clamps to 255, 255 at gain 64 gives 127.5 and then 128, 10 - 16 clamps to
    // 0, and gain 0 leaves only the offset.
    const Case cases[] = {
        {128, 0, 77, 77},  {128, 20, 240, 255}, {64, 0, 255, 128}, {128, -16, 100, 84},
        {128, -16, 10, 0}, {255, 0, 200, 255},  {0, 30, 200, 30},
    };
    for (const Case& c : cases) {
        int status = 0;
        Fixture fx;
        FrameStore store(status);
        store.SetGeometry(fx.g);
        FrameStoreSettings s;
        s.lumaAdjust = true;
        s.lumaGain = c.gain;
        s.lumaOffset = c.offset;
        store.SetSettings(s);
        fx.Paint(c.in);
        store.output_picture(fx.planes, 0);
        OutputFrame f;
        ASSERT_TRUE(store.TakeFrame(f));
        EXPECT_EQ(f.plane[0][5], c.out) << c.gain << " " << c.offset << " " << int(c.in);
        EXPECT_EQ(f.plane[1][5], c.in) << "chroma is untouched";
    }
}

TEST(FrameStore, OverlayDrawsOnTheStoredPicture) {
    HookedStore h;
    // The overlay receives the stored picture with strides 16 and 8, and its mark appears in the
    // frame taken afterwards.
    OutputFrame f = Store(h.store, h.fx, 2);
    ASSERT_EQ(h.hooks.views.size(), 1u);
    EXPECT_EQ(h.hooks.views[0].frameIndex, 2u);
    EXPECT_EQ(h.hooks.views[0].stride[0], 16);
    EXPECT_EQ(h.hooks.views[0].stride[1], 8);
    EXPECT_EQ(h.hooks.views[0].displayWidth, 16);
    EXPECT_EQ(f.plane[0][0], 7);
}

TEST(FrameStore, FullQueueRefusesTheFrameAndStopsDecoding) {
    HookedStore h;
    h.fx.Paint(1);
    // Fills the queue to kQueueCapacity, which is 50 here. During the fill, AlignAudio is called
    // exactly once, with 49.
    for (uint32_t i = 0; i < FrameStore::kQueueCapacity; ++i)
        h.store.output_picture(h.fx.planes, i);
    EXPECT_EQ(h.store.QueueLength(), 50u);
    EXPECT_EQ(h.hooks.aligned, std::vector<int>({49}));
    EXPECT_EQ(h.status, kStatusRunning);
    // The 51st frame is refused: the length stays 50, the status becomes kStatusNoPicture and a
    // level-1 message is sent.
    h.store.output_picture(h.fx.planes, 50);
    EXPECT_EQ(h.store.QueueLength(), 50u);
    EXPECT_EQ(h.status, kStatusNoPicture);
    EXPECT_EQ(h.hooks.messages, std::vector<std::string>({"1too much frames."}));
    // With the status at 100 the next frame only tells the engine to stop.
    h.store.output_picture(h.fx.planes, 51);
    EXPECT_EQ(h.hooks.stops, 1);
    // reset_output_queues empties the queue.
    h.store.reset_output_queues();
    EXPECT_EQ(h.store.QueueLength(), 0u);
}

TEST(FrameStore, SliceErrorsAreClearedByTheOutput) {
    // The store starts from a slice error status, and a successful output sets the status back to
    // running.
    int status = kStatusBadMotionCode;
    Fixture fx;
    FrameStore store(status);
    store.SetGeometry(fx.g);
    fx.Paint(0);
    store.output_picture(fx.planes, 0);
    EXPECT_EQ(status, kStatusRunning);
    EXPECT_EQ(store.QueueLength(), 1u);
}

TEST(FrameStore, AlignedPcmCountAndTimesWithoutAFrameRate) {
    // Both results fit 3528 * (queued + 1) at 25 fps: 49 queued frames give 176400, and 0 queued
    // frames give 3528.
    EXPECT_EQ(AlignedPcmCount(49, 25.0), 176400);
    EXPECT_EQ(AlignedPcmCount(0, 0.0), 3528);  // no rate: 25 frames per second
    int status = 0;
    Fixture fx;
    FrameStore store(status);
    store.SetGeometry(fx.g);
    // Zero and negative rates both fall back to 25 fps, which keeps times finite; frame 5 comes
    // out at 0.2 s.
    for (double rate : {0.0, -1.0}) {
        FrameStoreSettings s;
        s.frameRate = rate;
        store.SetSettings(s);
        OutputFrame f = Store(store, fx, 5);
        EXPECT_TRUE(std::isfinite(f.time));
        EXPECT_DOUBLE_EQ(f.time, 5 / 25.0);
    }
}

TEST(FrameStore, InterpolateOddLines) {
    // Each pair is an even row followed by an odd row, so even rows sit at offsets 0 and 4 and odd
    // rows at 2 and 6.
    uint8_t p[4 * 2] = {10, 20, 0, 0, 30, 41, 0, 0};  // width 2, 2 pairs
    interpolate_odd_lines(p, 2, 2);
    // (10 + 30) >> 1 = 20.
    EXPECT_EQ(p[2], 20);
    EXPECT_EQ(p[3], 30);  // (20 + 41) >> 1
    EXPECT_EQ(p[6], 30);  // last odd line copies the even one above
    EXPECT_EQ(p[7], 41);
}

}  // namespace

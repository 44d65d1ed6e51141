// The GIF frame record: constructors, page string against the size
// defaults, and the wand it owns.
#include "app/GIFFrame.h"
#include "platform/UserDefaults.h"

#include <wand/MagickWand.h>

#include <gtest/gtest.h>

namespace {

using platform::NSMakeRect;

// Registers width 240 and height 180 as defaults and removes any stored values, so pageString
// works from that registered size. TearDown repeats this, so sizes set by one test do not reach
// the next.
class GIFFrameTest : public testing::Test {
protected:
    void SetUp() override {
        auto& d = platform::UserDefaults::standardUserDefaults();
        d.registerDefaults({{QStringLiteral("width"), 240}, {QStringLiteral("height"), 180}});
        d.removeObjectForKey(QStringLiteral("width"));
        d.removeObjectForKey(QStringLiteral("height"));
    }
    void TearDown() override { SetUp(); }
};

TEST_F(GIFFrameTest, ConstructorsFillTheRecord) {
    auto f = GIFFrame::gifFrameWithInterval(0.25, QStringLiteral("/tmp/a.png"), 7,
                                            NSMakeRect(1, 2, 3, 4));
    EXPECT_EQ(f->index(), 7u);
    EXPECT_DOUBLE_EQ(f->interval(), 0.25);
    EXPECT_EQ(f->path(), QStringLiteral("/tmp/a.png"));
    EXPECT_EQ(f->visibleRect(), NSMakeRect(1, 2, 3, 4));
    EXPECT_DOUBLE_EQ(f->zoomFactor(), 1.0);
    EXPECT_EQ(f->offset(), platform::NSMakePoint(0, 0));
    EXPECT_EQ(f->wand(), nullptr);
    EXPECT_TRUE(f->image().isNull());

    // Each shorter overload leaves the rest at index 0, the zero rectangle and an empty path.
    f = GIFFrame::gifFrameWithInterval(0.5, QStringLiteral("b"), 3);
    EXPECT_EQ(f->index(), 3u);
    EXPECT_EQ(f->visibleRect(), platform::NSZeroRect);
    f = GIFFrame::gifFrameWithInterval(0.5, QStringLiteral("c"));
    EXPECT_EQ(f->index(), 0u);
    EXPECT_EQ(f->path(), QStringLiteral("c"));
    f = GIFFrame::gifFrameWithInterval(0.75);
    EXPECT_DOUBLE_EQ(f->interval(), 0.75);
    EXPECT_TRUE(f->path().isEmpty());
    EXPECT_EQ(f->visibleRect(), platform::NSZeroRect);
}

TEST_F(GIFFrameTest, PageStringTurnsTheOriginToTheTopLeft) {
    auto f = GIFFrame::gifFrameWithInterval(0.1);
    // A zero visible rectangle is replaced by the full default size, and the replacement stays in
    // the frame.
    EXPECT_EQ(f->pageString(), QStringLiteral("240x180+0+0"));
    EXPECT_EQ(f->visibleRect(), NSMakeRect(0, 0, 240, 180));  // kept

    f->setVisibleRect(NSMakeRect(10, 20, 100, 50));
    // The y offset counts from the top: 180 - 20 - 50 = 110.
    EXPECT_EQ(f->pageString(), QStringLiteral("100x50+10+110"));
    EXPECT_EQ(f->visibleRectString(), QStringLiteral("100x50+10+110"));

    f->setVisibleRect(NSMakeRect(10.7, 20.2, 99.9, 50.5));
    // Fractions are cut off, not rounded: 99.9 gives 99, 50.5 gives 50, 10.7 gives 10.
    EXPECT_EQ(f->pageString(), QStringLiteral("99x50+10+109"));  // 180 - 50.5 - 20.2 = 109.3

    platform::UserDefaults::standardUserDefaults().setObjectForKey(300, QStringLiteral("height"));
    f->setVisibleRect(NSMakeRect(10, 20, 100, 50));
    // The current height is used: 300 - 20 - 50 = 230.
    EXPECT_EQ(f->pageString(), QStringLiteral("100x50+10+230"));
    // The zero rectangle takes the size of the moment.
    platform::UserDefaults::standardUserDefaults().setObjectForKey(400, QStringLiteral("width"));
    auto g = GIFFrame::gifFrameWithInterval(0.1);
    EXPECT_EQ(g->pageString(), QStringLiteral("400x300+0+0"));
}

// A wand holding a picture large enough to show in ImageMagick's memory account.
MagickWand* BigWand() {
    // 1024 × 1024 pixels at four bytes each makes the 4 MiB that the test below expects to see
    // added.
    MagickWand* w = NewMagickWand();
    PixelWand* colour = NewPixelWand();
    PixelSetColor(colour, "red");
    MagickNewImage(w, 1024, 1024, colour);
    DestroyPixelWand(colour);
    return w;
}

TEST_F(GIFFrameTest, ReleasingTheFrameDestroysItsWand) {
    // Memory and map resources are summed, because the pixels may be counted in either one.
    const MagickSizeType before =
        MagickGetResource(MemoryResource) + MagickGetResource(MapResource);
    {
        auto f = GIFFrame::gifFrameWithInterval(0.1);
        f->setWand(BigWand());
        ASSERT_NE(f->wand(), nullptr);
        EXPECT_GE(MagickGetResource(MemoryResource) + MagickGetResource(MapResource),
                  before + 1024 * 1024 * 4);
    }
    // Once the frame is gone the total is back to where it started, so the wand went with it.
    EXPECT_EQ(MagickGetResource(MemoryResource) + MagickGetResource(MapResource), before);
}

TEST_F(GIFFrameTest, SettingAnotherWandHandsTheOldOneBack) {
    MagickWand* first = BigWand();
    {
        auto f = GIFFrame::gifFrameWithInterval(0.1);
        f->setWand(first);
        // Replacing the wand must leave the first one alive; the checks after the block confirm
        // this.
        f->setWand(BigWand());
    }
    // The first one is still whole and the caller's.
    ASSERT_EQ(IsMagickWand(first), MagickTrue);
    EXPECT_EQ(MagickGetImageWidth(first), 1024u);
    DestroyMagickWand(first);
}

}  // namespace

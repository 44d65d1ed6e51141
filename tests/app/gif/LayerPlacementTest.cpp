// Placement of layer rectangles on the pictures that show the video view:
// the view itself, a pane of another size and the GIF frame; and where a
// letterboxed picture lies in the view.
#include "app/gif/LayerPlacement.h"
#include "app/gif/Letterbox.h"

#include <gtest/gtest.h>

namespace {

using platform::NSMakeRect;
using platform::NSRect;

TEST(LayerPlacement, MovesByTheViewOriginAndScalesToThePicture) {
    const NSRect frame = NSMakeRect(20, 40, 400, 300);
    const NSRect bounds = NSMakeRect(0, 0, 400, 300);
    struct {
        double width, height;  // the picture
        NSRect layer;          // in the view's superview
        NSRect placed;
    } cases[] = {
        {400, 300, NSMakeRect(30, 50, 50, 20), NSMakeRect(10, 10, 50, 20)},  // the view itself
        {800, 600, NSMakeRect(30, 50, 50, 20),
         NSMakeRect(20, 20, 100, 40)},  // a pane twice its size
        {200, 300, NSMakeRect(220, 40, 100, 60), NSMakeRect(100, 0, 50, 60)},  // a narrower frame
    };
    for (const auto& c : cases) {
        const LayerPlacement p = PlaceLayers(frame, bounds, c.width, c.height);
        ASSERT_TRUE(p.valid);
        EXPECT_EQ(p.place(c.layer), c.placed) << c.width << "x" << c.height;
    }
}

TEST(LayerPlacement, AViewWithoutAnAreaPlacesNothing) {
    for (const NSRect& bounds :
         {NSMakeRect(0, 0, 0, 300), NSMakeRect(0, 0, 400, 0), NSMakeRect(0, 0, -4, 3)}) {
        const LayerPlacement p = PlaceLayers(NSMakeRect(20, 40, 400, 300), bounds, 400, 300);
        EXPECT_FALSE(p.valid);
        EXPECT_EQ(p.place(NSMakeRect(30, 50, 50, 20)), platform::NSZeroRect);
    }
}

TEST(LayerPlacement, TheCropMaskCoversThePictureOutsideThePlacedCrop) {
    const LayerPlacement p =
        PlaceLayers(NSMakeRect(20, 40, 400, 300), NSMakeRect(0, 0, 400, 300), 800, 150);
    const auto mask = p.cropMask(NSMakeRect(30, 60, 100, 50));  // (10, 20, 100, 50) in the view
    const NSRect expected[] = {NSMakeRect(0, 0, 800, 10), NSMakeRect(0, 35, 800, 115),
                               NSMakeRect(0, 10, 20, 25), NSMakeRect(220, 10, 580, 25)};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mask[i], expected[i]) << i;
}

// The player's fit of the picture into its 640 x 360 frames, bars split as
// it splits them (the first bar half the bars, raised to a multiple of 4).
TEST(Letterbox, ThePictureLiesWhereThePlayerPutsIt) {
    struct {
        double aspect;
        NSRect picture;
    } cases[] = {
        {4.0 / 3.0, NSMakeRect(80, 0, 480, 360)},
        {16.0 / 9.0, NSMakeRect(0, 0, 640, 360)},
        {1.78, NSMakeRect(0, 0, 640, 360)},             // within 0.01: stretched
        {320.0 / 136.0, NSMakeRect(0, 44, 640, 272)},   // bars above and below
        {180.0 / 320.0, NSMakeRect(220, 0, 202, 360)},  // portrait: 438 columns of bars
        {0.0, NSMakeRect(0, 0, 640, 360)},              // no aspect known
        {1e-9, NSMakeRect(0, 0, 640, 360)},             // not even a column left
    };
    for (const auto& c : cases) EXPECT_EQ(LetterboxRect(c.aspect, 640, 360), c.picture) << c.aspect;
}

TEST(Letterbox, TheDisplayAspectIsTheDescriptionsOrTheSize) {
    SMediaFileInfo info;
    info.iWidth = 720;
    info.iHeight = 576;
    info.strAspectRatio = "16:9";  // anamorphic
    EXPECT_DOUBLE_EQ(DisplayAspect(info), 16.0 / 9.0);
    info.strAspectRatio = "0:1";  // no sample aspect in the file
    EXPECT_DOUBLE_EQ(DisplayAspect(info), 720.0 / 576.0);
    info.strAspectRatio = "1.5";
    EXPECT_DOUBLE_EQ(DisplayAspect(info), 1.5);
    info.strAspectRatio = "x:3";
    info.iHeight = 0;
    EXPECT_EQ(DisplayAspect(info), 0.0);
}

// A 4:3 picture between bars in a 640 x 360 view at (16, 112): the layers are
// measured from the picture's edges and scaled by its size.
TEST(LayerPlacement, ALetterboxedPictureIsMappedOntoTheWholeTarget) {
    const NSRect frame = NSMakeRect(16, 112, 640, 360);
    const NSRect picture = NSMakeRect(80, 0, 480, 360);
    const LayerPlacement gif = PlaceLayers(frame, picture, 400, 300);
    ASSERT_TRUE(gif.valid);
    // (48, 36, 96, 72) from the picture's corner, a fifth of its width.
    EXPECT_EQ(gif.place(NSMakeRect(16 + 80 + 48, 112 + 36, 96, 72)), NSMakeRect(40, 30, 80, 60));
    // Over the bars: outside the target.
    EXPECT_LT(gif.place(NSMakeRect(16, 112, 40, 40)).origin.x, 0);
    // The mask covers the whole target around the crop.
    const auto mask = gif.cropMask(NSMakeRect(16 + 80 + 48, 112 + 36, 96, 72));
    const NSRect expected[] = {NSMakeRect(0, 0, 400, 30), NSMakeRect(0, 90, 400, 210),
                               NSMakeRect(0, 30, 40, 60), NSMakeRect(120, 30, 280, 60)};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mask[i], expected[i]) << i;
}

}  // namespace

// Placement of layer rectangles on the pictures that show the video view:
// the view itself, a pane of another size and the GIF frame.
#include "app/gif/LayerPlacement.h"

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

}  // namespace

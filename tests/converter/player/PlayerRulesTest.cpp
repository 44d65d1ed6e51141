// The simple player's rules that need no input: timing, synchronisation,
// read-ahead, picture placement, channel layouts and subtitle colours.
#include <gtest/gtest.h>

#include "player/PictureRect.h"

namespace qbplay {
namespace {

TEST(PictureRect, WideAspectIsLetterboxed) {
    const SDL_Rect r = PictureRect(0, 0, 720, 576, DisplayAspect(AVRational{3, 2}, 720, 576));
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 96);
    EXPECT_EQ(r.w, 720);
    EXPECT_EQ(r.h, 384);
}

}  // namespace
}  // namespace qbplay

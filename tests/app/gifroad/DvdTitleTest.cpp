// A DVD title set through the application: its IFO opens and plays, and a
// GIF saved from a trimmed stretch holds, frame by frame, the title's
// picture at each frame's time.
#include "GIFRoadSupport.h"

#include "DvdFixtures.h"

using namespace gifroad;

namespace {

class DvdTitle : public GIFRoad {};

// Title 0 of the authored set: bar codes 0..49 at 25 pictures a second.
int TitlePictureAt(double t) { return std::min(gif_test::FrameAt(t, 25.0), 49); }

TEST_F(DvdTitle, TheIfoPlaysAndAGifOfATrimmedStretchShowsThePicturesAtTheirTimes) {
    useFrameCount(12, 10);
    useSize(160, 120);
    launch();
    openWithMarks(dvdfix::AuthoredSet().ifo, 0.3, 1.7);
    EXPECT_TRUE(alerts().empty());
    EXPECT_NEAR(d().outlets().slider->maxValue(), 2.0, 0.05);
    d().createGIF();
    const GIFFramePlan p = plan();
    ASSERT_EQ(p.count, 12);
    const QString path = folder.path("title.gif");
    saveAs(path);
    ASSERT_TRUE(waitForWrite());
    EXPECT_TRUE(alerts().empty());
    gif_test::ExpectFrames(gif_test::ReadBack(path), p, 160, 120, {10}, 0, TitlePictureAt);
}

}  // namespace

// The simple player on an X server (run under xvfb-run): its window, found
// by its title, captured with xwd while a picture shows, saved as PNG in
// screenshots/ beside the test program, and checked: the picture between
// its black bars shows the frame it should, and the window has its size
// back after full screen.
#include <gtest/gtest.h>

#include <wand/MagickWand.h>

#include <filesystem>

#include "PlayerRunSupport.h"

namespace playerrun {
namespace {

// The probe on an X window titled `title`, with its actions, capturing the
// window at picture 12 into xwd and quitting there.
PlayerRun RunOnX(std::vector<std::string> probe, const std::string& title, const std::string& input,
                 const std::string& xwd) {
    probe.insert(probe.end(), {"--xwd", "12:" + xwd, "--at", "12:quit"});
    return RunProbe(probe, {"-an", "-window_title", title, input},
                    {{"SDL_VIDEODRIVER", "x11"}, {"SDL_RENDER_DRIVER", "software"}});
}

TEST(PlayerScreenshot, WindowFoundByTitleShowsThePicture) {
    const std::string xwd = NewFolder("screenshot") + "/qbplay.xwd";
    PlayerRun run = RunOnX({}, "qbplay screenshot", Pal43(), xwd);
    ASSERT_FALSE(run.child.timedOut);
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    ASSERT_NE(run.child.out.find("xwd status=0"), std::string::npos)
        << run.child.out << run.child.err;
    ASSERT_GE(run.pictures.size(), 12u);
    const int shown = run.pictures[11].index;

    MagickWandGenesis();
    MagickWand* wand = NewMagickWand();
    ASSERT_EQ(MagickReadImage(wand, ("xwd:" + xwd).c_str()), MagickTrue);
    const size_t w = MagickGetImageWidth(wand), h = MagickGetImageHeight(wand);
    EXPECT_EQ(w, 720u);
    EXPECT_EQ(h, 576u);
    const std::string dir = std::string(SCREENSHOT_DIR);
    std::filesystem::create_directories(dir);
    MagickSetImageFormat(wand, "PNG");
    EXPECT_EQ(MagickWriteImage(wand, (dir + "/qbplay-pal43.png").c_str()), MagickTrue);
    std::vector<uint8_t> rgb(w * h * 3);
    ASSERT_EQ(MagickExportImagePixels(wand, 0, 0, w, h, "RGB", CharPixel, rgb.data()), MagickTrue);
    DestroyMagickWand(wand);
    MagickWandTerminus();

    // Black bars of 18 rows above and below the 720x540 picture.
    auto px = [&](int x, int y) { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; };
    for (int x : {10, 360, 700}) {
        EXPECT_LT(px(x, 5)[0] + px(x, 5)[1] + px(x, 5)[2], 30);
        EXPECT_LT(px(x, 570)[0] + px(x, 570)[1] + px(x, 570)[2], 30);
    }
    const int index =
        fixtures::ReadFrameIndexInRegion(rgb.data(), static_cast<int>(w * 3), 0, 18, 720, 540);
    EXPECT_GE(index, shown - 1);
    EXPECT_LE(index, shown + 1);
}

// The X window itself is the picture's size again after "f", "f".
TEST(PlayerScreenshot, WindowBackAtItsSizeAfterFullScreen) {
    const std::string xwd = NewFolder("fullscreen") + "/qbplay.xwd";
    PlayerRun run =
        RunOnX({"--at", "4:key:f", "--at", "8:key:f"}, "qbplay full screen", ShortVideoOnly(), xwd);
    ASSERT_FALSE(run.child.timedOut);
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    ASSERT_NE(run.child.out.find("xwd status=0"), std::string::npos)
        << run.child.out << run.child.err;
    ASSERT_EQ(run.pictures.size(), 12u);
    EXPECT_GT(run.pictures[6].windowWidth, 320) << run.child.out;

    MagickWandGenesis();
    MagickWand* wand = NewMagickWand();
    ASSERT_EQ(MagickReadImage(wand, ("xwd:" + xwd).c_str()), MagickTrue);
    EXPECT_EQ(MagickGetImageWidth(wand), 320u);
    EXPECT_EQ(MagickGetImageHeight(wand), 240u);
    DestroyMagickWand(wand);
    MagickWandTerminus();
}

}  // namespace
}  // namespace playerrun

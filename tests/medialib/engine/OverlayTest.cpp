/*
 * Checks how the presenter draws into an SDL window. The fixture creates a hidden 64x32 window,
 * hands its SDL id to the presenter as the window handle, and reads colours back from the window
 * surface. The cases cover refusal of unusable handles, direct ShowSurface drawing with scaling
 * and resize, frames released by the silent clock, and repeated presenter lifetimes against one
 * window. TearDown removes the presenter before the window and the video subsystem.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "PresenterFixture.h"

using namespace enginetest;

namespace {

struct Rgb {
    int r, g, b;
};

// SDL's dummy video driver cannot wrap a foreign native window, so these
// tests hand the presenter the id of a window SDL made itself.
class OverlayTest : public PresenterTest {
protected:
    void SetUp() override {
        PresenterTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // The window is hidden so it works under the dummy driver, and 64x32 is twice the
        // fixture's 32x16 surfaces in each direction.
        m_pWindow = SDL_CreateWindow("overlay", 0, 0, 64, 32, SDL_WINDOW_HIDDEN);
        ASSERT_NE(m_pWindow, nullptr) << SDL_GetError();
    }

    void TearDown() override {
        PresenterTest::TearDown();  // the presenter's renderer goes first
        if (m_pWindow) SDL_DestroyWindow(m_pWindow);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void* WindowId() {
        // The id is widened through uintptr_t so the 32-bit value converts cleanly to a pointer.
        return reinterpret_cast<void*>(static_cast<uintptr_t>(SDL_GetWindowID(m_pWindow)));
    }

    Rgb PixelAt(int x, int y) {
        SDL_Surface* s = SDL_GetWindowSurface(m_pWindow);
        EXPECT_NE(s, nullptr);
        // Returning -1 in every channel makes each of the colour checks below fail.
        if (!s) return {-1, -1, -1};
        Uint32 px =
            *reinterpret_cast<Uint32*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4);
        Uint8 r, g, b;
        SDL_GetRGB(px, s->format, &r, &g, &b);
        return {r, g, b};
    }

    SDL_Window* m_pWindow = nullptr;
};

// The thresholds are loose to allow for rounding in colour conversion and scaling.
bool IsRed(Rgb c) { return c.r > 180 && c.g < 80 && c.b < 80; }
bool IsGreen(Rgb c) { return c.g > 180 && c.r < 80 && c.b < 80; }
bool IsBlack(Rgb c) { return c.r < 30 && c.g < 30 && c.b < 30; }

TEST_F(OverlayTest, RefusesANullWindowAndOneSdlCannotUse) {
    EXPECT_EQ(m_pPlayer->SetVideoWindow(nullptr, 64, 32), -1);
    testing::internal::CaptureStderr();
    void* foreign = reinterpret_cast<void*>(static_cast<uintptr_t>(0x12345678ABCull));
    // The checks below expect the presenter to have written this handle into SDL_WINDOWID as
    // lowercase hexadecimal.
    EXPECT_EQ(m_pPlayer->SetVideoWindow(foreign, 64, 32), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("SDL SetVideo Mode Fail!"), std::string::npos);
    const char* env = std::getenv("SDL_WINDOWID");
    ASSERT_NE(env, nullptr);
    EXPECT_STREQ(env, "0x12345678abc");
    // Without a window nothing is drawn and nothing fails.
    CVideoSurface* s = WriteSurface(m_surfaces, 1.0, 81, 90, 240);
    EXPECT_EQ(m_pPlayer->ShowSurface(s), 0);
    EXPECT_EQ(m_pPlayer->ClearVideoWindow(), 0);
    GiveBack(s);
}

TEST_F(OverlayTest, ShowSurfaceDrawsTheYuyvPictureOverTheWholeScreen) {
    ASSERT_EQ(m_pPlayer->SetVideoWindow(WindowId(), 64, 32), 0);
    CVideoSurface* red = WriteSurface(m_surfaces, 1.0, 81, 90, 240);
    CVideoSurface* green = WriteSurface(m_surfaces, 1.04, 145, 54, 34);
    ASSERT_EQ(m_pPlayer->ShowSurface(red), 0);
    EXPECT_TRUE(IsRed(PixelAt(2, 2)));
    EXPECT_TRUE(IsRed(PixelAt(60, 30)));  // scaled from 32x16 to the 64x32 screen
    ASSERT_EQ(m_pPlayer->ShowSurface(green), 0);
    EXPECT_TRUE(IsGreen(PixelAt(30, 15)));

    ASSERT_EQ(m_pPlayer->ClearVideoWindow(), 0);
    EXPECT_TRUE(IsBlack(PixelAt(30, 15)));
    // After resizing to 32x16 the picture covers only the top-left quarter of the 64x32 window, so
    // (10,10) lies inside it and (50,25) lies outside.
    ASSERT_EQ(m_pPlayer->ResizeVideoWindow(32, 16), 0);
    ASSERT_EQ(m_pPlayer->ShowSurface(red), 0);
    EXPECT_TRUE(IsRed(PixelAt(10, 10)));
    EXPECT_TRUE(IsBlack(PixelAt(50, 25)));  // outside the resized picture
    GiveBack(red);
    GiveBack(green);
}

TEST_F(OverlayTest, FramesReleasedByTheClockAreDrawn) {
    // With no audio output, frames are released by the silent clock.
    ASSERT_EQ(m_pPlayer->OpenAudio(false, 2, 48000), 0);
    RecordReleases();
    ASSERT_EQ(m_pPlayer->SetVideoWindow(WindowId(), 64, 32), 0);
    ASSERT_EQ(m_pPlayer->Play(), 0);
    ASSERT_EQ(PushFrame(0.08, 81, 90, 240), 0);
    ASSERT_EQ(PushFrame(0.16, 145, 54, 34), 0);
    ASSERT_TRUE(WaitUntil([&] { return ReleaseCount() == 2; }));
    m_pPlayer->Close();  // the video thread has ended: the window is ours to read
    EXPECT_TRUE(IsGreen(PixelAt(30, 15)));
    // All 40 of the fixture's surfaces are back in the pool once Close has ended the video thread.
    EXPECT_EQ(FreeSurfaces(), 40u);
}

TEST_F(OverlayTest, PresentersDrawingIntoTheWindowComeAndGoCleanly) {
    for (int cycle = 0; cycle < 4; ++cycle) {
        SCOPED_TRACE(cycle);
        delete m_pPlayer;
        m_pPlayer = CreateVAPlayer();
        ASSERT_EQ(m_pPlayer->OpenAudio(false, 2, 48000), 0);
        ASSERT_EQ(m_pPlayer->SetVideoWindow(WindowId(), 64, 32), 0);
        ASSERT_EQ(m_pPlayer->Play(), 0);
        // Six frames are pushed, from 0 to 0.2 s, so some are still queued when the presenter is
        // deleted.
        for (int i = 0; i < 6; ++i) ASSERT_EQ(PushFrame(0.04 * i, 81, 90, 240), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        m_pPlayer->ClearVideoWindow();
        delete m_pPlayer;
        m_pPlayer = nullptr;
        // Each deleted presenter must have given back every surface it held.
        EXPECT_EQ(FreeSurfaces(), 40u);
    }
}

}  // namespace

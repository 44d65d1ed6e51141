/*
 * Checks the media library's start-up and shutdown bookkeeping: a codec lock that already works
 * during static initialisation, a banner printed once per real init, and the process-wide init
 * flag and registration count kept by InitMediaLibrary, UninitMediaLibrary and the
 * register/unregister calls. These globals outlive each test, so every test first calls BringDown
 * to start from a library that is down. CaptureInit wraps InitMediaLibrary in gtest's stdout
 * capture so a test can compare what one init printed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "MediaDiagnostics.h"
#include "MediaLibrary.h"

namespace {

// Runs during static initialisation, before main: the codec lock must already work.
struct LockBeforeMain {
    // Set in the constructor and read by a test once main is running.
    bool bLocked = false;
    LockBeforeMain() {
        bLocked = g_csCodecLock.Lock(-1);
        g_csCodecLock.Unlock();
    }
};
// A namespace-scope object, so its constructor runs during static initialisation, before main.
LockBeforeMain g_lockBeforeMain;

// Repeats UninitMediaLibrary until the flag reads false, so the test starts down however many
// inits earlier tests left behind.
void BringDown() {
    while (g_bMediaLibraryInitialized.load()) UninitMediaLibrary();
}

std::string CaptureInit() {
    testing::internal::CaptureStdout();
    EXPECT_EQ(InitMediaLibrary(), 0);
    return testing::internal::GetCapturedStdout();
}

// The exact text one real init writes to the diagnostics stream; the tests compare it byte for
// byte.
const std::string kBanner = "Initialize Quillbox.\nQuillbox Version: 4.13.04.12\n";

TEST(MediaLibrary, CodecLockExistsBeforeMain) { EXPECT_TRUE(g_lockBeforeMain.bLocked); }

TEST(MediaLibrary, SecondInitPrintsNothingAndCountsOnce) {
    BringDown();
    EXPECT_EQ(CaptureInit(), kBanner);
    EXPECT_EQ(CaptureInit(), "");
    // The second init printed nothing and left the count at 1, so it counted as no new init.
    EXPECT_EQ(g_nRegisterRefCount.load(), 1);
    EXPECT_EQ(g_bMediaLibraryInitialized.load(), 1);
}

TEST(MediaLibrary, InitUninitInitPrintsBannerTwice) {
    BringDown();
    const int before = g_nRegisterRefCount.load();
    std::string first = CaptureInit();
    EXPECT_EQ(UninitMediaLibrary(), 0);
    EXPECT_EQ(g_bMediaLibraryInitialized.load(), 0);
    // Uninit gives back the registration that init took, so the count returns to its level before
    // the init.
    EXPECT_EQ(g_nRegisterRefCount.load(), before);
    std::string second = CaptureInit();
    EXPECT_EQ(first + second, kBanner + kBanner);
    EXPECT_EQ(g_nRegisterRefCount.load(), before + 1);
    EXPECT_EQ(g_bMediaLibraryInitialized.load(), 1);
}

TEST(MediaLibrary, BannerGoesWhereTheDiagnosticsArePointed) {
    BringDown();
    char* text = nullptr;
    size_t size = 0;
    // open_memstream updates text and size only on flush or close, so they are read after fclose
    // below.
    FILE* f = open_memstream(&text, &size);
    ASSERT_NE(f, nullptr);
    SetMediaDiagnosticsStream(f);
    EXPECT_EQ(MediaDiagnosticsStream(), f);
    // The banner went to the memstream, so gtest's stdout capture sees nothing.
    EXPECT_EQ(CaptureInit(), "");
    // Passing nullptr sends diagnostics back to stdout, as the next check shows.
    SetMediaDiagnosticsStream(nullptr);
    EXPECT_EQ(MediaDiagnosticsStream(), stdout);
    std::fclose(f);
    EXPECT_EQ(std::string(text, size), kBanner);
    std::free(text);
}

TEST(MediaLibrary, UninitWhileDownDoesNothing) {
    BringDown();
    const int before = g_nRegisterRefCount.load();
    EXPECT_EQ(UninitMediaLibrary(), 0);
    // Uninit on a library that is down returns 0 and leaves the count alone, even when repeated.
    EXPECT_EQ(UninitMediaLibrary(), 0);
    EXPECT_EQ(g_nRegisterRefCount.load(), before);
    EXPECT_EQ(g_bMediaLibraryInitialized.load(), 0);
}

TEST(MediaLibrary, RegistrationIsCounted) {
    BringDown();
    RegisterMediaComponents();
    RegisterMediaComponents();
    // Read after two registrations rather than assumed, so the checks hold whatever level earlier
    // tests left.
    const int raised = g_nRegisterRefCount.load();
    UnregisterMediaComponents();
    EXPECT_EQ(g_nRegisterRefCount.load(), raised - 1);
    UnregisterMediaComponents();
    EXPECT_EQ(g_nRegisterRefCount.load(), raised - 2);
}

}  // namespace

// From the GIF maker, choosing a file for the simple player and playing it:
// the player runs on the chosen file and the program ends with status 0
// when the player quits. Runs app_player_handover in a child process.
#include <gtest/gtest.h>

#include "ChildRun.h"
#include "Fixtures.h"

namespace {

TEST(PlayerHandover, ChosenFilePlaysAndTheProgramEndsWithZero) {
    fixtures::MediaSpec spec = fixtures::VideoSpec("matroska", "mkv", "mpeg4", 100);
    spec.audioCodec = "flac";
    const std::string path = fixtures::WriteMedia(spec, "handover");
    const std::string folder = fixtures::TempDir();
    const playerrun::ChildResult r =
        playerrun::RunChild(APP_PLAYER_HANDOVER_PATH, {APP_PLAYER_HANDOVER_PATH, path},
                            {{"QT_QPA_PLATFORM", "offscreen"},
                             {"SDL_VIDEODRIVER", "dummy"},
                             {"SDL_AUDIODRIVER", "disk"},
                             {"SDL_DISKAUDIOFILE", folder + "/handover.raw"}},
                            folder, 60000);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    // The player opened the chosen file (its description of the input).
    EXPECT_NE(r.err.find("from '" + path + "'"), std::string::npos) << r.err;
}

}  // namespace

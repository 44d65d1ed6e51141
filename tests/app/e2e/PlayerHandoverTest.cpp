// From the GIF maker, choosing a file for the simple player and playing it:
// the player runs on the chosen file and the program ends with status 0
// when the player quits; played with no file chosen, or with a file that is
// gone, the program says so and stays. Runs app_player_handover in a child
// process.
#include <gtest/gtest.h>

#include "ChildRun.h"
#include "Fixtures.h"

#include <ostream>

namespace {

playerrun::ChildResult RunHandover(const std::vector<std::string>& args) {
    const std::string folder = fixtures::TempDir();
    std::vector<std::string> argv{APP_PLAYER_HANDOVER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return playerrun::RunChild(APP_PLAYER_HANDOVER_PATH, argv,
                               {{"QT_QPA_PLATFORM", "offscreen"},
                                {"SDL_VIDEODRIVER", "dummy"},
                                {"SDL_AUDIODRIVER", "disk"},
                                {"SDL_DISKAUDIOFILE", folder + "/handover.raw"}},
                               folder, 60000);
}

TEST(PlayerHandover, ChosenFilePlaysAndTheProgramEndsWithZero) {
    fixtures::MediaSpec spec = fixtures::VideoSpec("matroska", "mkv", "mpeg4", 100);
    spec.audioCodec = "flac";
    const std::string path = fixtures::WriteMedia(spec, "handover");
    const playerrun::ChildResult r = RunHandover({path});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    // The player opened the chosen file (its description of the input).
    EXPECT_NE(r.err.find("from '" + path + "'"), std::string::npos) << r.err;
}

struct NoPlayCase {
    const char* name;
    std::vector<std::string> args;
    const char* alert;  // the "Warning" alert's text
};

void PrintTo(const NoPlayCase& c, std::ostream* os) { *os << c.name; }

class PlayerHandoverRefused : public testing::TestWithParam<NoPlayCase> {};

// The player never starts: the Warning alert says why and the GIF maker,
// still up, ends by itself with 0.
TEST_P(PlayerHandoverRefused, TheProgramStaysAndSaysWhy) {
    const NoPlayCase& c = GetParam();
    const playerrun::ChildResult r = RunHandover(c.args);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("stayed: [Warning] ") + c.alert), std::string::npos)
        << r.out << r.err;
}

const std::string kMissing = "/nonexistent-folder/gone.mkv";

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerHandoverRefused,
    testing::Values(
        NoPlayCase{"NoFileChosen", {"--no-file"}, "Choose a file for the Simple Player first."},
        NoPlayCase{"AFileThatIsGone",
                   {"--missing", kMissing},
                   "/nonexistent-folder/gone.mkv can not be found."}),
    [](const testing::TestParamInfo<NoPlayCase>& info) { return std::string(info.param.name); });

}  // namespace

// Film detection at the open: a 29.97 stream whose pictures repeat their
// first field is film, timed and handed out at 23.976 pictures a second.
#include <gtest/gtest.h>

#include <filesystem>

#include "EngineTestSupport.h"

namespace fs = std::filesystem;

namespace {

// A copy of the authored title set whose sequence headers say 29.97 pictures
// a second and, with rff, whose pictures all set repeat_first_field.
std::string NtscCopy(bool rff) {
    const dvdfix::TitleSet& whole = dvdfix::AuthoredSet();
    const std::string folder = dvdfix::NewFolder(rff ? "film" : "ntsc") + "/VIDEO_TS";
    fs::create_directories(folder);
    fs::copy_file(whole.ifo, folder + "/VTS_01_0.IFO");
    std::vector<uint8_t> vob = dvdfix::ReadFile(whole.vobs[0]);
    for (size_t i = 0; i + 8 < vob.size(); ++i) {
        if (vob[i] || vob[i + 1] || vob[i + 2] != 1) continue;
        if (vob[i + 3] == 0xB3) vob[i + 7] = uint8_t((vob[i + 7] & 0xF0) | 4);  // frame_rate_code 4
        // Picture coding extension: repeat_first_field is bit 1 of its fourth byte.
        if (rff && vob[i + 3] == 0xB5 && (vob[i + 4] >> 4) == 8) vob[i + 7] |= 0x02;
    }
    dvdfix::WriteFile(folder + "/VTS_01_1.VOB", vob);
    return folder + "/VTS_01_0.IFO";
}

struct FilmCase {
    bool rff;
    int detect;
    int force;
    double rate;
};

class EngineFilm : public testing::TestWithParam<FilmCase> {};

TEST_P(EngineFilm, StreamRateFollowsTheRepeatedFields) {
    const FilmCase& c = GetParam();
    static const std::string plain = NtscCopy(false), film = NtscCopy(true);
    dvdengine::EngineOptions options = enginetest::Neutral(0);
    options.detectPulldown = c.detect;
    options.forceFilm = c.force;
    options.frameRateCode = 0;  // 23.976 out
    auto t = enginetest::Open(c.rff ? film : plain, options);
    ASSERT_EQ(t->result, 0);
    EXPECT_NEAR(t->rate, c.rate, 1e-6);
    const enginetest::Output out = enginetest::ReadAll(*t, 1000, false);
    // Film goes out one for one; 29.97 to 23.976 drops one picture in five.
    const size_t expected = c.rate < 24.0 ? 50u : 40u;
    EXPECT_NEAR(double(out.frames.size()), double(expected), 1.0);
}

std::string CaseName(const testing::TestParamInfo<FilmCase>& info) {
    static const char* const names[] = {"Detected", "NoRepeatedFields", "DetectionOff", "Forced"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineFilm,
                         testing::Values(FilmCase{true, 1, 0, 24000.0 / 1001.0},  // detected
                                         FilmCase{false, 1, 0,
                                                  30000.0 / 1001.0},  // no repeated fields
                                         FilmCase{true, 0, 0, 30000.0 / 1001.0},  // detection off
                                         FilmCase{false, 1, 1, 24000.0 / 1001.0}  // forced
                                         ),
                         CaseName);

}  // namespace

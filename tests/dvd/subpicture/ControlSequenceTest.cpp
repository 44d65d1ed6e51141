// Control sequences of subpicture units: times, area, words and damaged
// sequences.
#include <gtest/gtest.h>

#include <cmath>

#include "DecoderSupport.h"
#include "subpicture/SubpictureControl.h"

namespace spufix {
namespace {

// The control offset is the big-endian word in bytes 2-3; for ControlUnit that is 6.
ControlParseResult Parse(const std::vector<uint8_t>& unit, double base = 0.0) {
    return ParseSubpictureControl(unit, uint16_t(unit[2] << 8 | unit[3]), base);
}

// A unit of the given control bytes after a header and two bytes of pixel data.
std::vector<uint8_t> ControlUnit(const std::vector<uint8_t>& control) {
    // Bytes 0-1 give the unit size and 2-3 the control offset, followed by two pixel bytes 0x44
    // and then the control bytes. With 8 control bytes the size is 14.
    std::vector<uint8_t> unit(6 + control.size());
    // unit[2] stays 0, so the offset word reads 6, right after the two pixel bytes.
    unit[3] = 6;
    unit[4] = unit[5] = 0x44;
    std::copy(control.begin(), control.end(), unit.begin() + 6);
    unit[0] = uint8_t(unit.size() >> 8);
    unit[1] = uint8_t(unit.size());
    return unit;
}

// Delays are in 1/88 s ticks; a stopDelay of -1 builds no stop sequence. start and end are the
// expected times.
struct TimeCase {
    int startDelay;
    int stopDelay;
    double base;
    double start;
    double end;
};

void PrintTo(const TimeCase& c, std::ostream* out) {
    *out << "delays " << c.startDelay << "/" << c.stopDelay << " base " << c.base;
}

class DisplayTimes : public ::testing::TestWithParam<TimeCase> {};

// Every case adds 0.3 s to the stop time: delays 0/176 from base 10 give start 10 and end 10 +
// 176/88 + 0.3 = 12.3, and 0/0 gives end 0.3.
TEST_P(DisplayTimes, FollowTheDelaysInEightyEighthsOfASecond) {
    const TimeCase& c = GetParam();
    UnitSpec spec;
    spec.bitmap = IndexedBitmap(8, 4, 1);
    spec.startDelay = c.startDelay;
    spec.stopDelay = c.stopDelay;
    const ControlParseResult r = Parse(BuildUnit(spec), c.base);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NEAR(r.control.start, c.start, 1e-9);
    // EXPECT_NEAR cannot compare two infinities, since inf - inf is NaN, so an endless display
    // gets its own check.
    if (std::isinf(c.end))
        EXPECT_TRUE(std::isinf(r.control.end));
    else
        EXPECT_NEAR(r.control.end, c.end, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Delays, DisplayTimes,
    ::testing::Values(TimeCase{0, 176, 10.0, 10.0, 12.3},  // 2.3 s after the base
                      TimeCase{88, 264, 1.5, 2.5, 4.8}, TimeCase{0, 0, 0.0, 0.0, 0.3},
                      TimeCase{44, 65535, 0.0, 0.5, 65535 / 88.0 + 0.3},
                      // No stop sequence: shown until replaced.
                      TimeCase{0, -1, 7.0, 7.0, INFINITY}));

TEST(SubpictureControl, AreaWordsAndFieldOffsetsAreRead) {
    UnitSpec spec;
    spec.bitmap = IndexedBitmap(30, 21, 1);
    spec.x = 1000;
    spec.y = 517;
    spec.contrast = 0x9A5F;
    spec.colour = 0xE2C7;
    spec.stopDelay = 10;
    const ControlParseResult r = Parse(BuildUnit(spec));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.control.area.x, 1000);
    EXPECT_EQ(r.control.area.y, 517);
    EXPECT_EQ(r.control.area.width, 30);
    EXPECT_EQ(r.control.area.height, 21);
    EXPECT_EQ(r.control.contrastWord, 0x9A5F);
    EXPECT_EQ(r.control.colourWord, 0xE2C7);
    const UnitLayout layout = LayoutOf(spec);
    // The field offsets must match where BuildUnit laid out the two fields of the bitmap.
    EXPECT_EQ(r.control.topFieldOffset, layout.topField);
    EXPECT_EQ(r.control.bottomFieldOffset, layout.bottomField);
}

TEST(SubpictureControl, AUnitWithoutAreaShowsOneSampleAtTheOrigin) {
    // delay 0, next = itself (6), colour, 0xFF.
    const ControlParseResult r = Parse(ControlUnit({0, 0, 0, 6, 0x03, 0x12, 0x34, 0xFF}));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.control.area.x, 0);
    EXPECT_EQ(r.control.area.y, 0);
    EXPECT_EQ(r.control.area.width, 1);
    EXPECT_EQ(r.control.area.height, 1);
    EXPECT_EQ(r.control.colourWord, 0x1234);
}

TEST(SubpictureControl, UnknownCommandsAreSkippedWithoutArguments) {
    // 0x07 and 0x80 between the commands take no bytes.
    const ControlParseResult r = Parse(
        ControlUnit({0, 0, 0, 6, 0x07, 0x03, 0x12, 0x34, 0x80, 0x00, 0x04, 0xAB, 0xCD, 0xFF}));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.control.colourWord, 0x1234);
    EXPECT_EQ(r.control.contrastWord, 0xABCD);
}

TEST(SubpictureControl, AFollowingSequenceThatDoesNotEndTheUnitOverridesValues) {
    // Sequences at 6, 14 and 22; each is read right after the 0xFF before
    // it, whatever the first one's next field (99) says. The one at 14
    // points on to 22, so its commands count; the one at 22 points to
    // itself and only gives the end.
    const std::vector<uint8_t> unit = ControlUnit({0, 0,   0, 99, 0x03, 0x11, 0x11, 0xFF,  //
                                                   0, 88,  0, 22, 0x03, 0x22, 0x22, 0xFF,  //
                                                   0, 176, 0, 22, 0x03, 0x33, 0x33, 0xFF});
    const ControlParseResult r = Parse(unit, 1.0);
    ASSERT_TRUE(r.ok) << r.error;
    // The colour of the sequence at 14 replaces the one at 6, and the one at 22 adds only its stop
    // time: 1 + 176/88 + 0.3 = 3.3.
    EXPECT_EQ(r.control.colourWord, 0x2222);
    EXPECT_NEAR(r.control.end, 1.0 + 2.0 + 0.3, 1e-9);
}

TEST(SubpictureControl, TheLastSequencesCommandsAreNotParsed) {
    // The second sequence points to itself at 14, so it is the last one. Its 0x03 is ignored and
    // the colour stays 0x1111, while its delay of 88 still sets end = 1 + 1 + 0.3.
    const std::vector<uint8_t> unit = ControlUnit({0, 0, 0, 14, 0x03, 0x11, 0x11, 0xFF,  //
                                                   0, 88, 0, 14, 0x03, 0x22, 0x22, 0xFF});
    const ControlParseResult r = Parse(unit, 1.0);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.control.colourWord, 0x1111);
    EXPECT_NEAR(r.control.end, 1.0 + 1.0 + 0.3, 1e-9);
}

// ok is the expected result; error is a substring that r.error must contain when ok is false.
struct DamagedCase {
    const char* name;
    std::vector<uint8_t> unit;
    bool ok;
    const char* error;
};

void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }

class DamagedControl : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedControl, StaysInsideTheUnit) {
    // A copy of exactly the unit's size, so that a read past it shows up
    // under AddressSanitizer.
    const std::vector<uint8_t>& unit = GetParam().unit;
    const ControlParseResult r = Parse(unit);
    EXPECT_EQ(r.ok, GetParam().ok);
    if (!GetParam().ok) {
        EXPECT_NE(r.error.find(GetParam().error), std::string::npos) << r.error;
    }
}

// Offset 2 lies inside the 4-byte header, offset 9 lies past an 8-byte unit, and offset 6 in an
// 8-byte unit leaves 2 bytes, too few for the delay and next words. Commands cut short by the end,
// or a missing 0xFF, still parse as ok. An area command that yields no samples fails.
INSTANTIATE_TEST_SUITE_P(
    Units, DamagedControl,
    ::testing::Values(
        DamagedCase{
            "OffsetInsideTheHeader", {0, 8, 0, 2, 0, 0, 0, 2}, false, "control sequence offset"},
        DamagedCase{"OffsetPastTheEnd", {0, 8, 0, 9, 0, 0, 0, 0}, false, "control sequence offset"},
        DamagedCase{
            "NoRoomForTheDelays", {0, 8, 0, 6, 0, 0, 0, 0}, false, "control sequence offset"},
        DamagedCase{"AreaCutByTheEnd", ControlUnit({0, 0, 0, 6, 0x05, 0x00, 0x10}), true, ""},
        DamagedCase{"WordCutByTheEnd", ControlUnit({0, 0, 0, 6, 0x03, 0x12}), true, ""},
        DamagedCase{"OffsetsCutByTheEnd", ControlUnit({0, 0, 0, 6, 0x06, 0, 4, 0}), true, ""},
        DamagedCase{"NoTerminator", ControlUnit({0, 0, 0, 6, 0x01, 0x01, 0x01}), true, ""},
        DamagedCase{"NextSequenceCut", ControlUnit({0, 0, 0, 6, 0xFF, 0x00, 0x58, 0x00}), true, ""},
        DamagedCase{"EmptyArea",
                    ControlUnit({0, 0, 0, 6, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00, 0x10, 0xFF}),
                    false, "empty display area"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace spufix

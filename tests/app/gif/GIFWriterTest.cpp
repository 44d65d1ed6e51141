// The writer end to end: real decoder on the H.264 fixture, GIF read back
// with MagickWand; destinations, stopping, refusals and failed reads.
#include "GifTestSupport.h"

#include "app/gif/GIFWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

namespace {

using gif_test::ExpectFrames;
using gif_test::FrameAt;
using gif_test::FrameCountOptions;
using gif_test::FrameRateOptions;
using gif_test::MakeSnapshot;
using gif_test::ReadBack;
using platform::NSMakeRect;

// At 25 fps the 100 frames end at 4.0 s. FixtureFrameAt maps a time to a source frame at this
// rate.
constexpr double kFixtureRate = 25.0;  // H264AacMp4: 320x240, 25 fps, 100 frames

// Each test gets a freshly opened fixture decoder and its own folder. The ASSERT in SetUp stops
// the test when the decoder cannot be opened.
class GIFWriterFixture : public testing::Test {
protected:
    void SetUp() override {
        decoder = gif_test::OpenFixtureDecoder();
        ASSERT_NE(decoder, nullptr);
    }
    std::unique_ptr<CFileDecoder> decoder;
    gif_test::Folder folder;
};

// The source frame shown at time t of the fixture.
int FixtureFrameAt(double t) { return FrameAt(t, kFixtureRate); }

// 40 frames over 0.5..3.5 s gives a step of 0.075 s. Progress must arrive once per frame, with
// total 40.
TEST_F(GIFWriterFixture, FrameCountModeWritesFortyFramesOfTheStretch) {
    const GIFSnapshot s = MakeSnapshot(FrameCountOptions(40, 20), 0.5, 3.5);
    const QString path = folder.path(QStringLiteral("count.gif"));
    int64_t progressCalls = 0, lastDone = 0;
    GIFWriteControl control;
    control.progress = [&](int64_t done, int64_t total) {
        ++progressCalls;
        // done rises by exactly one per call, so no frame is reported twice or skipped.
        EXPECT_EQ(done, lastDone + 1);
        EXPECT_EQ(total, 40);
        lastDone = done;
    };
    const GIFWriteResult r = WriteGIF(*decoder, s, path, &control);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.frames, 40);
    EXPECT_EQ(r.failedReads, 0);
    EXPECT_EQ(progressCalls, 40);
    // fileSize must equal the size of the file on disk.
    EXPECT_EQ(r.fileSize, QFileInfo(path).size());
    EXPECT_GT(r.fileSize, 0);
    // ExpectFrames gets the size 240x180, the delay pattern {20} and iteration count 0 to check
    // the file against.
    ExpectFrames(ReadBack(path), r.plan, 240, 180, {20}, 0, FixtureFrameAt);
    // The folder holds only the result, so no working file is left beside it.
    EXPECT_EQ(folder.entries(), QStringList{QStringLiteral("count.gif")});
}

// 6 fps over 1..3 s gives 12 frames with the 17, 17, 16 pattern of the plan test, and loops 5
// gives 5 iterations.
TEST_F(GIFWriterFixture, FrameRateModeWritesRateTimesLengthFrames) {
    GIFOptions o = FrameRateOptions(6, 160, 120);
    o.loops = 5;
    const GIFSnapshot s = MakeSnapshot(o, 1.0, 3.0);
    const QString path = folder.path(QStringLiteral("rate.gif"));
    const GIFWriteResult r = WriteGIF(*decoder, s, path);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.frames, 12);
    ExpectFrames(ReadBack(path), r.plan, 160, 120, {17, 17, 16}, 5, FixtureFrameAt);
}

// The delays read back from the file add up to the stretch at every rate,
// each one 100 / rate rounded down or up.
TEST_F(GIFWriterFixture, AtARateTheDelaysInTheFileAddUpToTheStretch) {
    // A painted 25 fps decoder over 0.5..2.5 s: 2 s at each rate gives 2 * rate frames, whose
    // delays must total 200 hundredths within 1.
    for (const int rate : {7, 12, 15, 24, 30}) {
        gif_test::PaintedDecoder painted(25.0);
        const QString path = folder.path(QStringLiteral("rate-%1.gif").arg(rate));
        const GIFWriteResult r =
            WriteGIF(painted, MakeSnapshot(FrameRateOptions(rate, 32, 24), 0.5, 2.5), path);
        ASSERT_TRUE(r.ok()) << rate << ": " << r.message.toStdString();
        const gif_test::ReadGIF gif = ReadBack(path);
        ASSERT_EQ(gif.frames.size(), static_cast<size_t>(2 * rate));
        size_t total = 0;
        for (const gif_test::ReadFrame& f : gif.frames) {
            // These are the integer floor and ceiling of 100 / rate: 14 and 15 at 7 fps, 8 and 9
            // at 12 fps, 3 and 4 at 30 fps.
            const size_t shorter = 100 / rate, longer = (100 + rate - 1) / rate;
            EXPECT_TRUE(f.delay == shorter || f.delay == longer) << rate << " fps: " << f.delay;
            total += f.delay;
        }
        EXPECT_NEAR(static_cast<double>(total), 200.0, 1.0) << rate << " fps";
    }
}

// The FullColourPNG encoding must give the same pictures and delays as the default: 2 frames over
// 1.0..2.5 s at 120x90, each with delay 29.
TEST_F(GIFWriterFixture, FullColourPNGRoadGivesTheSameFrames) {
    const GIFSnapshot s = MakeSnapshot(FrameCountOptions(2, 29, 120, 90), 1.0, 2.5);
    const QString path = folder.path(QStringLiteral("full.gif"));
    const GIFWriteResult r = WriteGIF(*decoder, s, path, nullptr, GIFEncoding::FullColourPNG);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    ExpectFrames(ReadBack(path), r.plan, 120, 90, {29}, 0, FixtureFrameAt);
}

// The parameter is the loops setting paired with the iteration count expected in the file.
class GIFWriterLoops : public GIFWriterFixture,
                       public testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(GIFWriterLoops, LoopCountFollowsTheLoopsRule) {
    GIFOptions o = FrameCountOptions(2, 10, 64, 48);
    o.loops = GetParam().first;
    const QString path = folder.path(QStringLiteral("loops.gif"));
    const GIFWriteResult r = WriteGIF(*decoder, MakeSnapshot(o, 0.0, 1.0), path);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    const gif_test::ReadGIF gif = ReadBack(path);
    ASSERT_EQ(gif.frames.size(), 2u);
    EXPECT_EQ(gif.frames[0].iterations, static_cast<size_t>(GetParam().second));
    // 0 repeats without end: the file says so in its loop block.
    EXPECT_EQ(gif_test::ReadAll(path).contains("NETSCAPE2.0"), GetParam().second != 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, GIFWriterLoops,
                         testing::Values(std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 1},
                                         std::pair{5, 5}),
                         [](const testing::TestParamInfo<std::pair<int, int>>& info) {
                             return "loops_" + std::to_string(info.param.first);
                         });

// The last four values describe a 400x300 view at (20, 40). The crop rect is given in that view's
// coordinates and is 200x150, the GIF's own size.
TEST_F(GIFWriterFixture, CropKeepsTheChosenQuadrant) {
    GIFSnapshot s = MakeSnapshot(FrameCountOptions(4, 20, 200, 150), 0.4, 2.4, 400, 300, 20, 40);
    GIFLayer crop;
    crop.type = GIFLayer::Crop;
    crop.setRect(NSMakeRect(20 + 200, 40 + 150, 200, 150));  // the top-right quadrant of the view
    s.layers.push_back(crop);
    const QString path = folder.path(QStringLiteral("crop.gif"));
    const GIFWriteResult r = WriteGIF(*decoder, s, path);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    const gif_test::ReadGIF gif = ReadBack(path);
    ASSERT_EQ(gif.frames.size(), 4u);
    for (size_t i = 0; i < gif.frames.size(); ++i) {
        const gif_test::ReadFrame& f = gif.frames[i];
        // The whole frame must be mostly the top-right quadrant's colour, and each frame must
        // still come from the source frame at its planned time.
        EXPECT_EQ(f.dominant(0, 0, 200, 150), fixtures::TopRight) << i;
        EXPECT_EQ(f.index(), FrameAt(r.plan.frameTime(static_cast<int64_t>(i)), kFixtureRate)) << i;
    }
}

TEST_F(GIFWriterFixture, WatermarkAndTextLandAtTheirScaledPositions) {
    // A view of 800x600 at (10, 20): rectangles halve into the 400x300 frame,
    // which the 400x300 GIF keeps 1:1.
    GIFSnapshot s = MakeSnapshot(FrameCountOptions(2, 20, 400, 300), 1.0, 2.0, 800, 600, 10, 20);
    GIFLayer mark;
    mark.type = GIFLayer::Watermark;
    // A solid magenta mark fills frame columns 100..149 and rows 220..249. The checks below sit
    // just inside those edges and three pixels outside them.
    mark.setRect(
        NSMakeRect(10 + 200, 20 + 100, 100, 60));  // frame (100, 50, 50, 30): rows 220..249
    mark.watermark = gif_test::SolidImage(30, 30, 0xffff00ff);
    GIFLayer text;
    text.type = GIFLayer::Text;
    // Frame (250, 275, 60, 20): rows 5..24, above the bar code of the green quadrant.
    text.setTextRect(NSMakeRect(10 + 500, 20 + 550, 120, 40));
    // The layer rect maps to frame (246, 271, 68, 28), 4 px beyond the text rect on every side.
    // The green checks at x 247, x 312 and row 27 fall in that margin, so only the text rect is
    // painted.
    text.setRect(NSMakeRect(10 + 492, 20 + 542, 136, 56));
    text.textImage = gif_test::SolidImage(120, 40, 0xff000000);
    s.layers = {mark, text};
    const QString path = folder.path(QStringLiteral("layers.gif"));
    const GIFWriteResult r = WriteGIF(*decoder, s, path);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    const gif_test::ReadGIF gif = ReadBack(path);
    ASSERT_EQ(gif.frames.size(), 2u);
    const gif_test::ReadFrame& f = gif.frames[1];
    // A channel may be off by up to 23, since every frame is quantised to a palette.
    auto is = [&](int x, int y, int r, int g, int b) {
        const uint8_t* p = f.at(x, y);
        return std::abs(p[0] - r) < 24 && std::abs(p[1] - g) < 24 && std::abs(p[2] - b) < 24;
    };
    for (auto [x, y] : {std::pair{102, 221}, {147, 221}, {102, 248}, {147, 248}})
        EXPECT_TRUE(is(x, y, 255, 0, 255));
    for (auto [x, y] : {std::pair{97, 221}, {152, 248}, {102, 217}, {147, 252}})
        EXPECT_FALSE(is(x, y, 255, 0, 255));
    for (auto [x, y] : {std::pair{252, 6}, {307, 6}, {252, 23}, {307, 23}})
        EXPECT_TRUE(is(x, y, 0, 0, 0));
    // Around the label: the green quadrant's background.
    for (auto [x, y] : {std::pair{247, 15}, {312, 15}, {280, 27}}) EXPECT_TRUE(is(x, y, 0, 255, 0));
}

// A name containing %d, which ImageMagick would read as a frame-number pattern, must be written
// under exactly that name as one file.
TEST_F(GIFWriterFixture, ANameWithAPatternGivesExactlyThatFile) {
    const QString path = folder.path(QStringLiteral("p%d.gif"));
    const GIFWriteResult r =
        WriteGIF(*decoder, MakeSnapshot(FrameCountOptions(3, 20, 64, 48), 0, 1), path);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(folder.entries(), QStringList{QStringLiteral("p%d.gif")});
    EXPECT_EQ(ReadBack(path).frames.size(), 3u);
    // Other characters ImageMagick would read as a coder or a frame range.
    for (const QString& name : {QStringLiteral("png:x[0-1].gif"), QStringLiteral("a b %s.GIF")}) {
        const QString p = folder.path(name);
        ASSERT_TRUE(
            WriteGIF(*decoder, MakeSnapshot(FrameCountOptions(2, 20, 64, 48), 0, 1), p).ok());
        // The GIF89a header shows that the png: prefix did not turn the output into a PNG.
        EXPECT_EQ(ReadBack(p).header, "GIF89a") << name.toStdString();
        EXPECT_EQ(ReadBack(p).frames.size(), 2u);
    }
    // There is one file per name, three in all, and nothing else.
    EXPECT_EQ(folder.entries().size(), 3);
}

// A 100000-byte file with mode 0640 is replaced. Its new size equals fileSize, so no old bytes
// remain past the GIF, and the mode survives.
TEST_F(GIFWriterFixture, AnExistingFileIsReplacedWholeAndKeepsItsMode) {
    const QString path = folder.path(QStringLiteral("old.gif"));
    ASSERT_TRUE(gif_test::WriteText(path, QByteArray(100000, 'x')));
    ::chmod(QFile::encodeName(path).constData(), 0640);
    const GIFWriteResult r =
        WriteGIF(*decoder, MakeSnapshot(FrameCountOptions(2, 20, 64, 48), 0, 1), path);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(ReadBack(path).frames.size(), 2u);
    EXPECT_EQ(QFileInfo(path).size(), r.fileSize);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(folder.entries(), QStringList{QStringLiteral("old.gif")});
}

TEST_F(GIFWriterFixture, AnUnwritableDestinationFailsWithAMessageAndNoFile) {
    ASSERT_TRUE(gif_test::WriteText(folder.path(QStringLiteral("plain")), "x"));
    // The cases are a path in a missing folder, a path under a regular file, the folder itself and
    // an empty path.
    const QString cases[] = {folder.path(QStringLiteral("missing/x.gif")),
                             folder.path(QStringLiteral("plain/x.gif")), folder.root(), QString()};
    for (const QString& dest : cases) {
        gif_test::PaintedDecoder painted;
        const GIFWriteResult r =
            WriteGIF(painted, MakeSnapshot(FrameCountOptions(3, 20), 0, 1), dest);
        EXPECT_EQ(r.status, GIFWriteStatus::Failed) << dest.toStdString();
        EXPECT_FALSE(r.message.isEmpty());
        EXPECT_EQ(painted.reads, 0)
            << "no frame is decoded for a destination that cannot be written";
    }
    // Only the helper file remains, so no failed case leaves a file behind.
    EXPECT_EQ(folder.entries(), QStringList{QStringLiteral("plain")});
}

// A stop asked for from the progress callback after frame 3 ends both a write to a new name and a
// write over an existing file.
TEST_F(GIFWriterFixture, AStopLeavesNoPartialFileAndTheOldOneUntouched) {
    const QString fresh = folder.path(QStringLiteral("fresh.gif"));
    const QString old = folder.path(QStringLiteral("old.gif"));
    ASSERT_TRUE(gif_test::WriteText(old, "old contents"));
    for (const QString& dest : {fresh, old}) {
        GIFWriteControl control;
        // The callback captures control itself, so requestStop marks the same object WriteGIF is
        // reading.
        control.progress = [&](int64_t done, int64_t) {
            if (done == 3) control.requestStop();
        };
        const GIFWriteResult r =
            WriteGIF(*decoder, MakeSnapshot(FrameCountOptions(40, 20), 0, 3), dest, &control);
        EXPECT_EQ(r.status, GIFWriteStatus::Stopped);
        EXPECT_FALSE(r.message.isEmpty());
    }
    // A stop asked for before the write starts.
    GIFWriteControl early;
    early.requestStop();
    gif_test::PaintedDecoder painted;
    EXPECT_EQ(
        WriteGIF(painted, MakeSnapshot(FrameCountOptions(40, 20), 0, 3), fresh, &early).status,
        GIFWriteStatus::Stopped);
    EXPECT_EQ(painted.reads, 0);
    // After all three stops the new name does not exist, and the old file still holds its old
    // bytes.
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_EQ(gif_test::ReadAll(old), QByteArray("old contents"));
    EXPECT_EQ(folder.entries(), QStringList{QStringLiteral("old.gif")});
}

// Each setting yields no frame. A refused write must not touch the decoder at all, and it must
// leave the existing file as it was.
TEST_F(GIFWriterFixture, ASettingWithoutFramesIsRefusedBeforeAnythingIsWritten) {
    const QString old = folder.path(QStringLiteral("old.gif"));
    ASSERT_TRUE(gif_test::WriteText(old, "old contents"));
    const GIFOptions settings[] = {FrameRateOptions(5), FrameRateOptions(0),
                                   FrameCountOptions(0, 20),
                                   FrameRateOptions(std::numeric_limits<float>::quiet_NaN())};
    for (const GIFOptions& o : settings) {
        gif_test::PaintedDecoder painted;
        // 0.19 s at 5 frames per second holds no frame.
        const GIFWriteResult r = WriteGIF(painted, MakeSnapshot(o, 1.0, 1.19), old);
        EXPECT_EQ(r.status, GIFWriteStatus::Refused);
        EXPECT_FALSE(r.message.isEmpty());
        // Seeks, reads and format settings are all counted, and all must be zero.
        EXPECT_EQ(painted.seeks + painted.reads + painted.formats, 0);
    }
    EXPECT_EQ(gif_test::ReadAll(old), QByteArray("old contents"));
    EXPECT_EQ(folder.entries(), QStringList{QStringLiteral("old.gif")});
}

// 5 frames over 3.5..4.5 s fall at 3.5, 3.7, 3.9, 4.1 and 4.3. At 25 fps the first three give
// frames 87, 92 and 97, and the last two, past 4.0 s, give the last frame, 99.
TEST_F(GIFWriterFixture, FrameTimesPastTheEndOfTheVideoShowItsLastPicture) {
    // The fixture ends after frame 99 (4.0 s); the stretch runs on to 4.5 s.
    const QString path = folder.path(QStringLiteral("end.gif"));
    const GIFWriteResult r =
        WriteGIF(*decoder, MakeSnapshot(FrameCountOptions(5, 20, 160, 120), 3.5, 4.5), path);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    const gif_test::ReadGIF gif = ReadBack(path);
    ASSERT_EQ(gif.frames.size(), 5u);
    const int expected[] = {87, 92, 97, 99, 99};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(gif.frames[i].index(), expected[i]) << i;
}

// A delay setting of 0 reaches the file as 0, with no minimum put in its place.
TEST_F(GIFWriterFixture, ADelayOfZeroIsWrittenAsZero) {
    const QString path = folder.path(QStringLiteral("fast.gif"));
    const GIFWriteResult r =
        WriteGIF(*decoder, MakeSnapshot(FrameCountOptions(3, 0, 64, 48), 0, 1), path);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    const gif_test::ReadGIF gif = ReadBack(path);
    ASSERT_EQ(gif.frames.size(), 3u);
    for (const auto& f : gif.frames) EXPECT_EQ(f.delay, 0u);
}

// The painted decoder logs every seek. There must be 40 seeks at 2.0 + 0.1 i and one format
// setting per frame, and the picture at frame i is index 20 + i.
TEST(GIFWriter, EveryFrameIsSoughtAtItsTimeWithTheFixedFormat) {
    gif_test::Folder folder;
    gif_test::PaintedDecoder painted;
    const GIFWriteResult r = WriteGIF(painted, MakeSnapshot(FrameCountOptions(40, 20), 2.0, 6.0),
                                      folder.path(QStringLiteral("t.gif")));
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    ASSERT_EQ(painted.seekTimes.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_NEAR(painted.seekTimes[i], 2.0 + 0.1 * i, 1e-9);
    EXPECT_EQ(painted.formats, 40);
    const gif_test::ReadGIF gif = ReadBack(folder.path(QStringLiteral("t.gif")));
    ASSERT_EQ(gif.frames.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(gif.frames[i].index(), 20 + i);
}

// Six frames at 1.0..1.5 s would show pictures 10..15, and reads 0, 3 and 4 fail. Frame 0 has
// nothing before it and is black, frames 3 and 4 repeat frame 2's picture 12, and frame 5 is 15.
TEST(GIFWriter, AFailedReadRepeatsThePreviousFrameAndTheFirstIsBlack) {
    gif_test::Folder folder;
    gif_test::PaintedDecoder painted;
    painted.failReads = {0, 3, 4};
    const QString path = folder.path(QStringLiteral("f.gif"));
    const GIFWriteResult r =
        WriteGIF(painted, MakeSnapshot(FrameCountOptions(6, 20), 1.0, 1.6), path);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.failedReads, 3);
    const gif_test::ReadGIF gif = ReadBack(path);
    ASSERT_EQ(gif.frames.size(), 6u);
    for (int i = 0; i < gif.frames[0].width * gif.frames[0].height * 3; ++i)
        ASSERT_EQ(gif.frames[0].rgb[static_cast<size_t>(i)], 0)
            << "first frame not black at byte " << i;
    // Entry 0 is never checked by index, since the black check above covers frame 0.
    const int expected[] = {-1, 11, 12, 12, 12, 15};
    for (int i = 1; i < 6; ++i) EXPECT_EQ(gif.frames[i].index(), expected[i]) << i;
    EXPECT_EQ(gif.frames[3].rgb, gif.frames[2].rgb);
}

// ImageMagick refusing a frame (here: wider than its width limit allows;
// its PNG reader gives no reason for that one) fails the write with a
// message, and nothing is left behind.
TEST(GIFWriter, AFrameImageMagickRefusesFailsTheWriteWithTheReason) {
    // Saves ImageMagick's width limit and lowers it to 100, so a 240-wide frame is refused. The
    // destructor restores the saved limit when the scope ends.
    struct Limit {
        MagickSizeType saved = MagickGetResourceLimit(WidthResource);
        Limit() { MagickSetResourceLimit(WidthResource, 100); }
        ~Limit() { MagickSetResourceLimit(WidthResource, saved); }
    };
    gif_test::Folder folder;
    const QString old = folder.path(QStringLiteral("old.gif"));
    ASSERT_TRUE(gif_test::WriteText(old, "old contents"));
    gif_test::PaintedDecoder painted;
    GIFWriteResult r;
    {
        // The limit lives only in this block, so it is restored before the checks and before the
        // second write.
        Limit limit;
        r = WriteGIF(painted, MakeSnapshot(FrameCountOptions(5, 20, 240, 180), 0, 1), old);
    }
    EXPECT_EQ(r.status, GIFWriteStatus::Failed);
    EXPECT_TRUE(r.message.contains(QStringLiteral("frame"))) << r.message.toStdString();
    EXPECT_EQ(gif_test::ReadAll(old), QByteArray("old contents"));
    EXPECT_EQ(folder.entries(), QStringList{QStringLiteral("old.gif")});
    // With the limit back the same write succeeds.
    gif_test::PaintedDecoder again;
    EXPECT_TRUE(WriteGIF(again, MakeSnapshot(FrameCountOptions(5, 20, 240, 180), 0, 1), old).ok());
}

// Two writes to one destination at the same time: the file that stays is
// one of them, whole.
TEST(GIFWriter, TwoWritesToOneDestinationLeaveOneWholeGIF) {
    // The thread writes 30 frames from 0..3 s and the main thread 20 frames from 5..7 s. The file
    // left must match one of them in frame count, in picture indices (i or 50 + i) and in
    // fileSize.
    gif_test::Folder folder;
    const QString dest = folder.path(QStringLiteral("both.gif"));
    GIFWriteResult first, second;
    std::thread other([&] {
        gif_test::PaintedDecoder painted;
        first = WriteGIF(painted, MakeSnapshot(FrameCountOptions(30, 20), 0, 3), dest);
    });
    {
        gif_test::PaintedDecoder painted;
        second = WriteGIF(painted, MakeSnapshot(FrameCountOptions(20, 10), 5, 7), dest);
    }
    other.join();
    ASSERT_TRUE(first.ok()) << first.message.toStdString();
    ASSERT_TRUE(second.ok()) << second.message.toStdString();
    const gif_test::ReadGIF gif = ReadBack(dest);
    ASSERT_TRUE(gif.frames.size() == 30 || gif.frames.size() == 20) << gif.frames.size();
    const bool isFirst = gif.frames.size() == 30;
    for (size_t i = 0; i < gif.frames.size(); ++i)
        EXPECT_EQ(gif.frames[i].index(), static_cast<int>(isFirst ? i : 50 + i)) << i;
    EXPECT_EQ(QFileInfo(dest).size(), isFirst ? first.fileSize : second.fileSize);
    EXPECT_EQ(folder.entries(), QStringList{QStringLiteral("both.gif")});
}

// 5 MiB is 5 * 1024 * 1024 = 5242880 bytes. That size already counts as too large; one byte less
// does not.
TEST(GIFWriter, AGIFOfFiveMebibytesOrMoreIsNotShared) {
    EXPECT_TRUE(GIFIsTooLargeToShare(5242880));
    EXPECT_FALSE(GIFIsTooLargeToShare(5242879));
    EXPECT_FALSE(GIFIsTooLargeToShare(0));
}

}  // namespace

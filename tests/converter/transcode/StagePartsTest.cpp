// The transcode stage's small parts: safe attachment names, buffer sizes,
// key polling, the progress line and the output time of stream-less outputs.
#include <gtest/gtest.h>

#include <unistd.h>

#include "transcode/KeyPoll.h"
#include "transcode/Progress.h"
#include "transcode/StageSupport.h"
#include "transcode/TranscodeSetup.h"

namespace {

TEST(StageParts, AttachmentNamesStayInTheFolder) {
    struct Case {
        const char* tag;
        const char* base;
    } cases[] = {{"font.ttf", "font.ttf"}, {"../x", "x"},      {"/etc/passwd", "passwd"},
                 {"a/b/c.ttf", "c.ttf"},   {"..", ""},        {"dir/", ""}};
    for (const Case& c : cases) EXPECT_EQ(qbconv::SafeBaseName(c.tag), c.base) << c.tag;
}

TEST(StageParts, VideoBufferSizeIsCheckedIn64Bits) {
    EXPECT_EQ(qbconv::VideoOutSize(262144, 320, 240), 9 * 320 * 240 + 10000);
    EXPECT_EQ(qbconv::VideoOutSize(262144, 10, 10), 262144);
    EXPECT_LT(qbconv::VideoOutSize(262144, 20000, 20000), 0);  // 3.6e9 overflows 32 bits
    EXPECT_LT(qbconv::VideoOutSize(262144, -1, 10), 0);
}

TEST(StageParts, KeysAreNotReadFromAPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "q", 1), 1);
    EXPECT_EQ(qbconv::PollKey(fds[0]), -1);
    char c = 0;
    EXPECT_EQ(read(fds[0], &c, 1), 1);  // the byte is still there
    close(fds[0]);
    close(fds[1]);
}

TEST(StageParts, ProgressLineForm) {
    qbconv::ProgressLineFields f;
    f.haveVideo = true;
    f.frames = 250;
    f.seconds = 10.0f;
    f.q = 2.0f;
    f.totalSize = 512 * 1024;
    f.outputTime = 10000000;
    EXPECT_EQ(qbconv::FormatProgressLine(f),
              "frame=  250 fps= 25 q=2.0 size=     512kB time=00:00:10.00 bitrate= 419.4kbits/s");
    f.duplicated = 1;
    EXPECT_NE(qbconv::FormatProgressLine(f).find(" dup=1 drop=0"), std::string::npos);
}

TEST(StageParts, NoStreamsMeansTimeZero) {
    qbconv::TranscodeLists lists;
    EXPECT_EQ(qbconv::OutputTime(lists), 0);
}

}  // namespace

// The transcode stage's small parts: safe attachment names, buffer sizes,
// key polling, the progress line, attachment dumps, the output time of
// stream-less outputs and a failing bitstream filter chain.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "Fixtures.h"
#include "LibavOwners.h"
#include "records/ConverterState.h"
#include "transcode/AttachmentDump.h"
#include "transcode/InputOpening.h"

#include "transcode/KeyPoll.h"
#include "transcode/Progress.h"
#include "transcode/StageSupport.h"
#include "transcode/StreamCopy.h"
#include "transcode/TranscodeSetup.h"

namespace {

// SafeBaseName keeps only the last path component, so "../x" becomes "x". A bare ".." and a name
// ending in a slash both give an empty name.
TEST(StageParts, AttachmentNamesStayInTheFolder) {
    struct Case {
        const char* tag;
        const char* base;
    } cases[] = {{"font.ttf", "font.ttf"}, {"../x", "x"}, {"/etc/passwd", "passwd"},
                 {"a/b/c.ttf", "c.ttf"},   {"..", ""},    {"dir/", ""}};
    for (const Case& c : cases) EXPECT_EQ(qbconv::SafeBaseName(c.tag), c.base) << c.tag;
}

TEST(StageParts, VideoBufferSizeIsCheckedIn64Bits) {
    // For 320x240: 9 * 76800 + 10000 = 701200, which is above the 262144 floor, so it is returned.
    EXPECT_EQ(qbconv::VideoOutSize(262144, 320, 240), 9 * 320 * 240 + 10000);
    // For 10x10: 900 + 10000 = 10900, which is below the floor, so 262144 is returned instead.
    EXPECT_EQ(qbconv::VideoOutSize(262144, 10, 10), 262144);
    EXPECT_LT(qbconv::VideoOutSize(262144, 20000, 20000), 0);  // 3.6e9 overflows 32 bits
    // A negative result signals a rejected size, here a negative width.
    EXPECT_LT(qbconv::VideoOutSize(262144, -1, 10), 0);
}

// PollKey on the read end of a pipe must return -1 and leave the pending byte unread, which the
// read below confirms.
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

// 250 frames in 10 s gives fps 25. 512 * 1024 bytes shows as 512kB. An outputTime of 10000000
// shows as 10 s. The bitrate is 524288 * 8 / 10 = 419430 bits/s, shown as 419.4kbits/s.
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
    // A nonzero duplicate count adds both the dup and drop fields to the line.
    EXPECT_NE(qbconv::FormatProgressLine(f).find(" dup=1 drop=0"), std::string::npos);
}

TEST(StageParts, NoStreamsMeansTimeZero) {
    qbconv::TranscodeLists lists;
    // An empty TranscodeLists has no stream to take a time from, so the output time is 0.
    EXPECT_EQ(qbconv::OutputTime(lists), 0);
}

}  // namespace

namespace {

// Works from a nested folder, so a name escaping through ".." would land in the parent folder,
// where the check below would find it.
TEST(StageParts, DumpedAttachmentFromATagStaysInTheWorkingFolder) {
    const std::string top = fixtures::TempDir() + "/dump";
    const std::string inner = top + "/inner";
    mkdir(top.c_str(), 0700);
    mkdir(inner.c_str(), 0700);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(inner.c_str()), 0);

    qbconv::ConverterState conv;
    const qbav::FormatContextPtr fmtOwner(avformat_alloc_context());
    AVFormatContext* fmt = fmtOwner.get();
    AVStream* st = avformat_new_stream(fmt, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
    // Extradata holds the attachment payload and is allocated with the input padding that
    // libavcodec expects.
    st->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(4 + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(st->codecpar->extradata, "font", 4);
    st->codecpar->extradata_size = 4;
    av_dict_set(&st->metadata, "filename", "../evil.ttf", 0);
    // "../evil.ttf" is written as evil.ttf in the current folder. The name ".." has no base name
    // left, so that dump fails.
    EXPECT_EQ(qbconv::DumpAttachment(conv, fmt, 0, st, ""), 0);
    av_dict_set(&st->metadata, "filename", "..", 0);
    EXPECT_LT(qbconv::DumpAttachment(conv, fmt, 0, st, ""), 0);

    struct stat info {};
    EXPECT_EQ(stat((inner + "/evil.ttf").c_str(), &info), 0);
    EXPECT_NE(stat((top + "/evil.ttf").c_str(), &info), 0);
    ASSERT_EQ(chdir(previous), 0);
}

}  // namespace

namespace {

// The callback returns 1 to interrupt a blocking read and 0 to let it continue.
TEST(StageParts, StopBreaksInputReadsOnlyWhileTheLoopRuns) {
    qbconv::ConverterState conv;
    qbconv::InputInterrupt in;
    in.conv = &conv;
    conv.stop_requested = 1;
    EXPECT_EQ(qbconv::InputInterruptCallback(&in),
              0);  // a Stop before the run does not fail the opening
    // Once the loop is marked running, the pending stop request interrupts reads.
    in.loop_running = 1;
    EXPECT_EQ(qbconv::InputInterruptCallback(&in), 1);
    conv.stop_requested = 0;
    EXPECT_EQ(qbconv::InputInterruptCallback(&in), 0);
    // A termination count of 2 also interrupts, even with no stop request.
    conv.termination_count = 2;
    EXPECT_EQ(qbconv::InputInterruptCallback(&in), 1);
}

}  // namespace

namespace {

TEST(StageParts, FailingFilterChainFreesThePacketsInFlight) {
    // Two pass-through filters; the second was told its stream ended, so it
    // refuses the packet the first hands on and -xerror ends the run there.
    qbconv::ConverterState conv;
    // exit_on_error makes a failed filter end the run with CONVERT_FAILED.
    conv.options.exit_on_error = 1;
    qbconv::OutputStreamEntry ost;
    for (int i = 0; i < 2; i++) {
        AVBSFContext* raw = nullptr;
        ASSERT_GE(av_bsf_alloc(av_bsf_get_by_name("null"), &raw), 0);
        // Each filter is handed to its owner before av_bsf_init, so it is freed even if the init
        // assertion fails.
        ost.packet_filters.emplace_back(raw);
        ASSERT_GE(av_bsf_init(raw), 0);
    }
    // A null packet signals end of stream to the second filter, so it refuses later packets.
    ASSERT_GE(av_bsf_send_packet(ost.packet_filters[1].get(), nullptr), 0);
    qbconv::PacketPtr pkt(av_packet_alloc());
    ASSERT_GE(av_new_packet(pkt.get(), 64), 0);
    // The muxer is never reached; the sanitizers see what is left behind.
    EXPECT_LT(qbconv::WriteOutputPacket(conv, nullptr, pkt.get(), ost), 0);
    EXPECT_EQ(conv.run_result.outcome, CONVERT_FAILED);
    // No packet reaches the muxer, so packets_written stays 0.
    EXPECT_EQ(ost.packets_written, 0);
}

}  // namespace

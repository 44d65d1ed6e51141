// Pause and Resume from another thread while a run is writing its output.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
}

#include "ConverterTestSupport.h"
#include "Converter.h"
#include "Fixtures.h"
#include "MediaLibrary.h"

namespace {

using namespace std::chrono_literals;

// Counts the video packets in a file by reading every packet through libavformat. Returns -1 when
// the file cannot be opened; if stream info cannot be found, the count stays 0.
int VideoPackets(const std::string& path) {
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return -1;
    // The owner closes the input on every return path after a successful open.
    const qbav::InputFormatPtr icOwner(ic);
    int packets = 0;
    if (avformat_find_stream_info(ic, nullptr) >= 0) {
        const qbav::PacketPtr pktOwner(av_packet_alloc());
        AVPacket* pkt = pktOwner.get();
        while (av_read_frame(ic, pkt) >= 0) {
            if (ic->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                packets++;
            // Each packet is unreferenced before the next read reuses the same packet.
            av_packet_unref(pkt);
        }
    }
    return packets;
}

TEST(PauseDuringARun, NothingMovesWhilePausedAndTheRunEndsWholeAfterResume) {
    InitMediaLibrary();
    const std::string in = fixtures::VideoOnlyMp4();  // 4 s, paced by -re
    const std::string out = fixtures::TempDir() + "/paused.mkv";
    std::unique_ptr<CConverter> c(CreateConverter());
    convtest::Args args{"-y", "-re", "-i", in.c_str(), "-c", "copy", out.c_str()};
    // ConvertFiles blocks, so it runs on its own thread while this thread pauses and resumes it.
    // -re paces reading at the input's rate, so the run lasts about as long as the 4 s input.
    std::thread runner([&] { c->ConvertFiles(args.argc(), args.argv(), nullptr, 0); });

    // Waits until a second of output is reported, giving up after 20 s so a stuck run cannot hang
    // the test.
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (c->GetCurrentTime() < 1.0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(10ms);
    c->Pause();
    std::this_thread::sleep_for(200ms);  // the packet in hand may still be written
    const double timeAtPause = c->GetCurrentTime();
    const auto sizeAtPause = std::filesystem::file_size(out);
    // Longer than a whole second of paced output, which would move the time query.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(c->GetCurrentTime(), timeAtPause);
    EXPECT_EQ(std::filesystem::file_size(out), sizeAtPause);
    // A 4 s input paused after about 1 s should report well under 3 s here.
    EXPECT_LT(timeAtPause, 3.0) << "paused before the end";
    c->Resume();
    // Resume has to come before join, because a paused run would not return.
    runner.join();

    SConvertResult r{};
    c->GetLastResult(&r);
    EXPECT_EQ(r.eOutcome, CONVERT_DONE) << r.szReason;
    // Equal counts show that pausing dropped no video packet.
    EXPECT_EQ(VideoPackets(out), VideoPackets(in));
    EXPECT_GE(c->GetCurrentTime(), 3.0);
    UninitMediaLibrary();
}

}  // namespace

// Cycling the subtitle stream of a running state: from the first subtitle
// stream to the second, from the last to none, and from none to the first.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "player/VideoState.h"

namespace qbplay {
namespace {

TEST(StreamCycle, SubtitlesGoRoundThroughNone) {
    const std::string path = fixtures::MkvTwoSubtitles();
    PlayerSettings settings;
    VideoState is(settings, nullptr);
    AVFormatContext* fmt = nullptr;
    ASSERT_GE(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), 0);
    is.ic.reset(fmt);
    ASSERT_GE(avformat_find_stream_info(fmt, nullptr), 0);
    is.inputOpen = true;
    std::vector<int> subtitles;
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
            subtitles.push_back(static_cast<int>(i));
    ASSERT_EQ(subtitles.size(), 2u);

    ASSERT_EQ(is.streamComponentOpen(subtitles[0]), 0);
    EXPECT_EQ(is.subtitleStream, subtitles[0]);
    is.streamCycleChannel(AVMEDIA_TYPE_SUBTITLE);
    EXPECT_EQ(is.subtitleStream, subtitles[1]);
    EXPECT_EQ(fmt->streams[subtitles[0]]->discard, AVDISCARD_ALL);
    is.streamCycleChannel(AVMEDIA_TYPE_SUBTITLE);
    EXPECT_EQ(is.subtitleStream, -1);
    is.streamCycleChannel(AVMEDIA_TYPE_SUBTITLE);
    EXPECT_EQ(is.subtitleStream, subtitles[0]);
    // Video and audio are not cycled while none is open.
    is.streamCycleChannel(AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(is.videoStream, -1);
    is.streamComponentClose(is.subtitleStream);
    EXPECT_EQ(is.subtitleStream, -1);
    EXPECT_FALSE(is.subtitleThread.joinable());
}

}  // namespace
}  // namespace qbplay

// Helpers of the file player's suites: fixtures, a player playing into SDL's
// disk audio driver, the decoder's own audio blocks as the oracle of what the
// device must have played, and bounded waits.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FilePlayer.h"
#include "FilePlayerImpl.h"
#include "Fixtures.h"
#include "MediaFormat.h"

namespace playertest {

using Clock = std::chrono::steady_clock;

constexpr int kBlock = 1920;  // frames of one 40 ms block at 48 kHz

bool WaitUntil(const std::function<bool()>& pred, int iTimeoutMs);

// Runs fn on this thread; aborts the process with a message when it has not
// returned within iLimitMs (a hang would otherwise stall the suite).
void RunBounded(const char* szWhat, int iLimitMs, const std::function<void()>& fn);

// Matroska, MPEG-4 video 320x240 at 25 fps (GOP 12, B-frames) and FLAC
// 48 kHz stereo (exactly the pattern), both 8 s: twice what the pools hold.
fixtures::MediaSpec AvFlacSpec();
std::string AvFlac();
// As AvFlac, 5 s of video, but only 0.5 s of audio.
fixtures::MediaSpec ShortAudioSpec();
std::string ShortAudio();
// FFV1 grey pictures (no colour format of the library), 1 s, no audio.
std::string GreyVideo();

SFilePlayerParam Param(int iWidth, int iHeight, int enumColorFormat = CF_RGB24, bool bVideo = true,
                       bool bAudio = true, int iAspectMode = AM_FIT);

// What the event callback saw.
class EventLog {
public:
    static void Callback(int iCode, int iParam, void* pUser);
    std::vector<int> Codes();
    int Count(int iCode);
    bool AllOnOtherThreadThan(std::thread::id id);

private:
    std::mutex m_mutex;
    std::vector<int> m_codes;
    std::vector<int> m_params;
    std::vector<std::thread::id> m_threads;
};

// One decoded audio block: its time and its samples (interleaved).
struct Block {
    double dbTime;
    int nFrames;
    std::vector<int16_t> samples;
};

// The blocks a fresh decoder delivers for the file with the player's output
// formats (1920 frames, 48 kHz, at most 2 channels, signed 16-bit, and the
// given picture format read alongside), from the start or after Seek(dbSeek).
std::vector<Block> DecoderBlocks(const std::string& path, const SFilePlayerParam& param,
                                 double dbSeek = -1.0);

// What the presenter plays for a block at a master volume: silence for blocks
// stamped at 0.04 s or earlier, else the samples times the gain, clipped and
// truncated toward zero; short blocks padded with silence to 1920 frames.
std::vector<int16_t> Rendered(const Block& block, int nChannels, double dbVolume);

// The device's output cut into 1920-frame chunks, all-silent chunks left out.
std::vector<std::vector<int16_t>> AudibleChunks(const std::vector<int16_t>& samples, int nChannels);
// The same for what the blocks should sound like.
std::vector<std::vector<int16_t>> AudibleChunks(const std::vector<Block>& blocks, int nChannels,
                                                double dbVolume);

using fixtures::ReadSamples;

// Frame index of a locked RGB24 picture (-1 unreadable).
int FrameIndexOf(const void* pPixels, const SVideoFormat& format);

// A player in a headless environment whose disk audio device writes to a
// file of its own, with an event log.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Disk audio callback pace in ms (40 plays in real time).
    void SetAudioDelay(int iDelayMs);
    CFilePlayerImpl* Create(const SFilePlayerParam& param);
    // Creates and opens; fails the test when Open does not give 0.
    CFilePlayerImpl* OpenPlayer(const std::string& path, const SFilePlayerParam& param);
    // Releases the player (closing the device) and reads what it played.
    std::vector<int16_t> Played();
    // Plays until the end-of-file event and until the queued audio is out.
    bool PlayToEnd(int iTimeoutMs = 20000);

    std::unique_ptr<fixtures::ScopedEnvironment> m_env;
    CFilePlayerImpl* m_player = nullptr;
    EventLog m_events;
};

}  // namespace playertest

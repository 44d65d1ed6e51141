/*
 * Test helpers for the file player: they build fixture media files, drive a `CFilePlayerImpl`
 * whose audio goes to a file, and compute the expected output to compare with. `DecoderBlocks`
 * decodes a file with a fresh decoder, and `Rendered` and `AudibleChunks` turn those blocks and
 * the device's samples into comparable, silence-free 1920-frame chunks. `PlayerTest` creates an
 * environment before each test and routes the player's events into an `EventLog`. The log keeps
 * codes, params and thread ids in step under one mutex. `PlayToEnd` and `Played` must run in that
 * order, because `Played` releases the player before reading its output file.
 */
#include "PlayerTestUtil.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FileDecoder.h"
#include "MediaLibrary.h"

namespace playertest {

// Polls the predicate every 2 ms and gives up only after the deadline has passed with the
// predicate still false. The predicate is always checked before the deadline, so a zero timeout
// still gets at least one check.
bool WaitUntil(const std::function<bool()>& pred, int iTimeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(iTimeoutMs);
    while (!pred()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The watchdog lambda holds references to `m`, `cv` and `bDone`, so the join at the end is
// required before these locals go away.
void RunBounded(const char* szWhat, int iLimitMs, const std::function<void()>& fn) {
    std::mutex m;
    std::condition_variable cv;
    bool bDone = false;
    std::string what = szWhat;
    std::thread watchdog([&, what] {
        std::unique_lock<std::mutex> lock(m);
        // The predicate form of `wait_for` ignores spurious wakeups and returns false only when
        // the limit expires while `bDone` is still false.
        if (!cv.wait_for(lock, std::chrono::milliseconds(iLimitMs), [&] { return bDone; })) {
            std::fprintf(stderr, "%s did not return within %d ms\n", what.c_str(), iLimitMs);
            std::fflush(stderr);
            std::abort();
        }
    });
    fn();
    {
        // `bDone` is set under the mutex so the watchdog's predicate cannot miss it between its
        // check and its wait.
        std::lock_guard<std::mutex> lock(m);
        bDone = true;
    }
    cv.notify_all();
    watchdog.join();
}

fixtures::MediaSpec AvFlacSpec() {
    fixtures::MediaSpec s = fixtures::VideoSpec("matroska", "mkv", "mpeg4", 200);
    s.gopSize = 12;
    s.bFrames = true;
    s.audioCodec = "flac";
    s.sampleRate = 48000;
    s.channels = 2;
    return s;
}

std::string AvFlac() { return fixtures::WriteMedia(AvFlacSpec(), "player_av"); }

fixtures::MediaSpec ShortAudioSpec() {
    // Copies every setting of `AvFlacSpec` and changes only the frame count (125) and the audio
    // length (0.5 s), so the two files differ in nothing else.
    fixtures::MediaSpec s = AvFlacSpec();
    s.frameCount = 125;
    s.audioDuration = 0.5;
    return s;
}

std::string ShortAudio() { return fixtures::WriteMedia(ShortAudioSpec(), "player_short_audio"); }

std::string GreyVideo() {
    fixtures::MediaSpec s = fixtures::VideoSpec("matroska", "mkv", "ffv1", 25);
    s.pixelFormat = AV_PIX_FMT_GRAY8;
    s.gopSize = 1;
    s.bFrames = false;
    return fixtures::WriteMedia(s, "player_grey");
}

SFilePlayerParam Param(int iWidth, int iHeight, int enumColorFormat, bool bVideo, bool bAudio,
                       int iAspectMode) {
    SFilePlayerParam p;
    // Zeroing the whole struct leaves every field not set below at zero, including the line sizes
    // when no width is given.
    std::memset(&p, 0, sizeof(p));
    p.bVideo = bVideo;
    p.bAudio = bAudio;
    p.sVideo.iWidth = iWidth;
    p.sVideo.iHeight = iHeight;
    // Line sizes are computed only for a positive width; with width 0 they stay zero from the
    // memset.
    if (iWidth > 0) GetColorFormatLineSizes(enumColorFormat, iWidth, p.sVideo.iLineSize);
    p.sVideo.enumColorFormat = enumColorFormat;
    p.sVideo.dbAspect = 0.0;
    p.iAspectMode = iAspectMode;
    return p;
}

void EventLog::Callback(int iCode, int iParam, void* pUser) {
    // `pUser` must be the `EventLog` registered with `SetEventCallback`. The three vectors are
    // appended together under one lock, so index i in each describes the same event.
    auto* self = static_cast<EventLog*>(pUser);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_codes.push_back(iCode);
    self->m_params.push_back(iParam);
    self->m_threads.push_back(std::this_thread::get_id());
}

std::vector<int> EventLog::Codes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy taken under the lock, so callers can inspect it while the player keeps
    // calling back.
    return m_codes;
}

int EventLog::Count(int iCode) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count(m_codes.begin(), m_codes.end(), iCode));
}

// False as soon as any event arrived on thread `id` or carried a nonzero param. An empty log gives
// true.
bool EventLog::AllOnOtherThreadThan(std::thread::id id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < m_threads.size(); ++i)
        if (m_threads[i] == id || m_params[i] != 0) return false;
    return true;
}

std::vector<Block> DecoderBlocks(const std::string& path, const SFilePlayerParam& param,
                                 double dbSeek) {
    std::vector<Block> blocks;
    CFileDecoder* pDecoder = CreateFileDecoder();
    EXPECT_NE(pDecoder, nullptr);
    if (!pDecoder) return blocks;
    EXPECT_EQ(pDecoder->Open(path.c_str(), nullptr), 0);
    SMediaFileInfo info;
    pDecoder->GetMediaFileInfo(&info);
    SVideoFormat picture = param.sVideo;
    // The channel count is clamped to 1..2: a mono file gives 1, a 6-channel file gives 2, and a
    // reported 0 gives 1.
    SAudioFormat audio{kBlock, 48000, std::clamp(info.iChannel, 1, 2), 1};
    // A picture format is requested only when the caller wants video and the file has it;
    // otherwise `nullptr` is passed for both the format and the pixel buffer.
    const bool bVideo = param.bVideo && info.bIncludeVideo;
    EXPECT_EQ(pDecoder->SetOutputFormat(bVideo ? &picture : nullptr, &audio, param.iAspectMode), 0);
    std::vector<uint8_t> pixels;
    if (bVideo)
        pixels.resize(
            static_cast<size_t>(GetPictureBufferSize(picture.iHeight, picture.iLineSize)));
    std::vector<int16_t> samples(static_cast<size_t>(kBlock) * audio.nChannels);
    // The default `dbSeek` of -1 reads from the start.
    if (dbSeek >= 0) pDecoder->Seek(dbSeek);
    for (;;) {
        SFrameInfo fi;
        std::memset(&fi, 0, sizeof(fi));
        // Reading stops at the first nonzero result. Failed `EXPECT`s above do not stop the loop.
        if (pDecoder->ReadFrame(bVideo ? pixels.data() : nullptr, samples.data(), &fi) != 0) break;
        // Only frames of type 2 become `Block`s; their samples are taken from the shared buffer
        // the decoder just filled.
        if (fi.iType != 2) continue;
        Block b;
        b.dbTime = fi.dbTime;
        b.nFrames = fi.sAudio.nSamples;
        // Copies only the delivered part of the reused buffer: for example, 1920 frames in stereo
        // copies 3840 samples.
        b.samples.assign(samples.begin(),
                         samples.begin() + static_cast<size_t>(b.nFrames) * audio.nChannels);
        blocks.push_back(std::move(b));
    }
    pDecoder->Close();
    delete pDecoder;
    return blocks;
}

std::vector<int16_t> Rendered(const Block& block, int nChannels, double dbVolume) {
    std::vector<int16_t> out(static_cast<size_t>(kBlock) * nChannels, 0);
    if (block.dbTime <= 0.04) return out;
    // Decibels to linear gain. At -6 dB, g ≈ 0.501, and a sample of 20000 becomes 10023.7,
    // truncated to 10023. At +6 dB, g ≈ 1.995, and 20000 gives 39905, which clips to 32767.
    const double g = std::pow(10.0, dbVolume / 20.0);
    // Gains within 0.1% of 1 copy the samples unchanged instead of multiplying and truncating.
    const bool bUnity = g > 0.999 && g < 1.001;
    // Block samples past one full block are ignored, and missing ones stay zero.
    const size_t n = std::min(block.samples.size(), out.size());
    for (size_t i = 0; i < n; ++i) {
        if (bUnity) {
            out[i] = block.samples[i];
        } else {
            double v = block.samples[i] * g;
            out[i] = v > 32767.0 ? 32767 : v < -32768.0 ? -32768 : static_cast<int16_t>(v);
        }
    }
    return out;
}

static bool Silent(const std::vector<int16_t>& chunk) {
    // An empty chunk counts as silent, since `all_of` over nothing is true.
    return std::all_of(chunk.begin(), chunk.end(), [](int16_t s) { return s == 0; });
}

std::vector<std::vector<int16_t>> AudibleChunks(const std::vector<int16_t>& samples,
                                                int nChannels) {
    std::vector<std::vector<int16_t>> chunks;
    const size_t n = static_cast<size_t>(kBlock) * nChannels;
    // Only whole chunks are taken. In stereo n is 3840, so 10000 samples give chunks at 0 and
    // 3840, and the last 2320 samples are dropped.
    for (size_t at = 0; at + n <= samples.size(); at += n) {
        std::vector<int16_t> chunk(samples.begin() + at, samples.begin() + at + n);
        if (!Silent(chunk)) chunks.push_back(std::move(chunk));
    }
    return chunks;
}

std::vector<std::vector<int16_t>> AudibleChunks(const std::vector<Block>& blocks, int nChannels,
                                                double dbVolume) {
    std::vector<std::vector<int16_t>> chunks;
    for (const Block& b : blocks) {
        // `Rendered` always yields exactly `kBlock` × `nChannels` samples, so these chunks line up
        // one for one with those cut from the device output.
        std::vector<int16_t> chunk = Rendered(b, nChannels, dbVolume);
        if (!Silent(chunk)) chunks.push_back(std::move(chunk));
    }
    return chunks;
}

int FrameIndexOf(const void* pPixels, const SVideoFormat& format) {
    // Only RGB24 pictures are read; they use plane 0's line size.
    if (!pPixels || format.enumColorFormat != CF_RGB24) return -1;
    return fixtures::ReadFrameIndex(static_cast<const uint8_t*>(pPixels), format.iLineSize[0],
                                    format.iWidth, format.iHeight);
}

void PlayerTest::SetUp() {
    // `m_env` must exist before `SetAudioDelay`, which writes through it.
    InitMediaLibrary();
    m_env = std::make_unique<fixtures::ScopedEnvironment>();
    SetAudioDelay(10);
}

void PlayerTest::TearDown() {
    // The player is deleted before the environment is reset, so it never outlives the settings it
    // was created under.
    delete m_player;
    m_player = nullptr;
    m_env.reset();
}

void PlayerTest::SetAudioDelay(int iDelayMs) {
    // The pace is passed to the device through the `SDL_DISKAUDIODELAY` environment variable, held
    // by the scoped environment.
    m_env->Set("SDL_DISKAUDIODELAY", std::to_string(iDelayMs).c_str());
}

CFilePlayerImpl* PlayerTest::Create(const SFilePlayerParam& param) {
    // Each call replaces any earlier player. The same `m_events` is registered every time, so
    // events from successive players accumulate in one log.
    delete m_player;
    m_player = static_cast<CFilePlayerImpl*>(CreateFilePlayer(&param));
    EXPECT_NE(m_player, nullptr);
    if (m_player) m_player->SetEventCallback(&EventLog::Callback, &m_events);
    return m_player;
}

CFilePlayerImpl* PlayerTest::OpenPlayer(const std::string& path, const SFilePlayerParam& param) {
    // On a failed `Open` the player stays in `m_player` and is still deleted in `TearDown`.
    if (!Create(param)) return nullptr;
    int r = m_player->Open(path.c_str(), nullptr);
    EXPECT_EQ(r, 0) << path;
    return r == 0 ? m_player : nullptr;
}

std::vector<int16_t> PlayerTest::Played() {
    // Release closes the device first, so the file holds everything played before it is read.
    // Without a player, the file is read as it stands.
    if (m_player) m_player->Release();
    return ReadSamples(m_env->DiskAudioFile());
}

bool PlayerTest::PlayToEnd(int iTimeoutMs) {
    if (!m_player || m_player->Play() != 0) return false;
    return WaitUntil(
        [&] {
            // Both conditions are needed: the end-of-stream event can arrive while queued audio
            // has not yet reached the device.
            return m_events.Count(FILEPLAYER_EVENT_END_OF_STREAM) > 0 && m_player->IsBufferEmpty();
        },
        iTimeoutMs);
}

}  // namespace playertest

#if defined(__SANITIZE_THREAD__)
// FFmpeg's frame-threaded decoders hand their buffers between their own
// threads through reference counts ThreadSanitizer cannot see (the libraries
// are not instrumented). Races reported from inside them are theirs; races
// on the player's, the presenter's and the decoder's own data are still reported.
extern "C" const char* __tsan_default_suppressions() {
    // Each line suppresses race reports whose stack matches that library name.
    return "race:libavcodec.so\n"
           "race:libavutil.so\n"
           "race:libavformat.so\n"
           "race:libswscale.so\n"
           "race:libswresample.so\n";
}
#endif

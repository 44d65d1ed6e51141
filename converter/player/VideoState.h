// VideoState: the one state record of a simple player run, and the facade of
// its operations (reading, stream opening, decoding, audio output, clocks,
// refresh and display, the event loop). The operations live in the files
// named beside them. Owned by the main thread; shared with the read,
// refresh, video and subtitle threads and SDL's audio thread. Values shared
// between threads are atomics or guarded by the lock named beside them.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LibavOwners.h"
#include "player/AudioSync.h"
#include "player/PacketQueue.h"
#include "player/PlayerObserver.h"
#include "player/PlayerSettings.h"

struct RDFTContext;

namespace qbplay {

inline constexpr int kPictureRingSize = 2;
inline constexpr int kSubpictureRingSize = 4;
inline constexpr int kSampleRingSize = 131072;
inline constexpr int kSilenceBytes = 1024;
inline constexpr int kResampleBytes = 768000;
inline constexpr double kNoSyncThreshold = 10.0;

// The player's own SDL events (pushed with the VideoState as data1).
inline constexpr Uint32 kAllocEvent = SDL_USEREVENT + 0;
inline constexpr Uint32 kRefreshEvent = SDL_USEREVENT + 1;
inline constexpr Uint32 kQuitEvent = SDL_USEREVENT + 2;

// One entry of the picture ring. Main thread: texture. Picture lock:
// allocated, reallocate, allocFailed, hasOverlay, skip, width, height,
// format. The frame and times are written by the video thread while the
// entry is outside the ring and read by the main thread once it is in.
struct VideoPicture {
    double pts = 0.0;
    double duration = 0.0;
    int64_t pos = -1;
    bool skip = false;
    SDL_Texture* texture = nullptr;
    bool hasOverlay = false;
    int width = 0;
    int height = 0;
    bool allocated = false;
    bool reallocate = false;
    bool allocFailed = false;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    qbav::FramePtr frame;  // the picture, a reference to the filter graph's output
};

// One entry of the subpicture ring (subpicture lock guards the ring size).
struct SubPicture {
    double pts = 0.0;
    AVSubtitle sub{};
};

// The audio device's format and the resampler's source format.
struct AudioParams {
    int freq = 0;
    AVChannelLayout layout{};
    AVSampleFormat fmt = AV_SAMPLE_FMT_NONE;
    int channels() const { return layout.nb_channels; }
};

// Exit status the run ends with.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;

class VideoState {
public:
    VideoState(const PlayerSettings& settings, PlayerObserver* observer);
    ~VideoState();
    VideoState(const VideoState&) = delete;
    VideoState& operator=(const VideoState&) = delete;

    const PlayerSettings& settings;
    PlayerObserver* const observer;

    // --- threads -----------------------------------------------------------
    std::thread readThread;      // started and joined by the main thread
    std::thread refreshThread;   // started by the read thread, joined at exit
    std::thread videoThread;     // started and joined by stream open/close
    std::thread subtitleThread;  // likewise

    // --- control -------------------------------------------------------------
    std::atomic<bool> abortRequest{false};
    std::atomic<bool> paused{false};
    bool lastPaused = false;  // read thread
    std::atomic<int> readPauseReturn{0};
    std::atomic<bool> seekReq{false};  // set by the main thread after the three below
    std::atomic<int> seekFlags{0};
    std::atomic<int64_t> seekPos{0};
    std::atomic<int64_t> seekRel{0};
    std::atomic<bool> refreshPending{false};
    std::atomic<bool> step{false};
    // Status the run ends with when a player thread asks to quit.
    std::atomic<int> quitStatus{kExitOk};

    // --- input ---------------------------------------------------------------
    const AVInputFormat* inputFormat = nullptr;
    qbav::InputFormatPtr ic;             // opened by the read thread before any stream opens
    std::atomic<bool> inputOpen{false};  // ic may be read by the main thread
    std::string filename;                // at most 1023 bytes
    int syncType = kSyncAudio;
    std::atomic<int> seekByBytes{-1};
    bool eof = false;          // read thread
    bool drainQueued = false;  // read thread: end packets already queued
    // Base of the external clock (µs of the wall clock), set at start.
    std::atomic<int64_t> externalClockBase{0};
    std::atomic<double> externalClockValue{0.0};

    // --- audio ---------------------------------------------------------------
    std::atomic<int> audioStream{-1};
    AVStream* audioSt = nullptr;
    qbav::CodecContextPtr audioDec;  // audio callback while the stream is open
    PacketQueue audioq;
    std::atomic<double> audioClock{0.0};  // audio callback
    AudioSyncState audioSync;             // audio callback
    int audioHwBufSize = 0;
    std::array<uint8_t, kSilenceBytes> silenceBuf{};
    std::vector<uint8_t> audioBuf2;     // resampling buffer
    const uint8_t* audioBuf = nullptr;  // audio callback
    unsigned audioBufSize = 0;
    unsigned audioBufIndex = 0;
    std::atomic<int> audioWriteBufSize{0};
    bool audioDecoderDrained = false;  // audio callback
    qbav::FramePtr audioFrame;
    AudioParams audioSrc;      // audio callback
    AudioParams audioTgt;      // set at open, read everywhere after
    qbav::SwrPtr swr;          // audio callback
    int audioPktSerial = 0;    // audio callback: serial of the last entry taken
    int audioClockSerial = 0;  // audio callback: serial of the packet the clock comes from
    std::atomic<double> audioCurrentPts{0.0};
    std::atomic<double> audioCurrentPtsDrift{0.0};
    // Serial of the two above, stored after them (-1 before any sound).
    std::atomic<int> audioCurrentSerial{-1};
    std::atomic<int64_t> audioCallbackTime{0};
    std::atomic<int64_t> audioCurrentPos{-1};  // byte position of the last audio packet
    SDL_AudioDeviceID audioDevice = 0;

    // --- visualisation ------------------------------------------------------
    std::atomic<int> showMode{kShowNone};
    std::mutex sampleMutex;            // guards the sample ring
    std::vector<int16_t> sampleArray;  // sampleMutex
    int sampleArrayIndex = 0;          // sampleMutex
    int lastIStart = 0;                // main thread
    RDFTContext* rdft = nullptr;       // main thread
    int rdftBits = 0;
    qbav::AlignedFloats rdftData;  // aligned for the transform's SIMD code
    int xpos = 0;
    SDL_Texture* spectrumTexture = nullptr;  // main thread

    // --- subtitles -----------------------------------------------------------
    std::atomic<int> subtitleStream{-1};
    AVStream* subtitleSt = nullptr;
    qbav::CodecContextPtr subtitleDec;
    PacketQueue subtitleq;
    bool subtitleStreamChanged = false;  // subpq mutex
    std::array<SubPicture, kSubpictureRingSize> subpq;
    int subpqSize = 0;    // subpq mutex
    int subpqRindex = 0;  // main thread
    int subpqWindex = 0;  // subtitle thread
    std::mutex subpqMutex;
    std::condition_variable subpqCond;

    // --- video ---------------------------------------------------------------
    std::atomic<int> videoStream{-1};
    AVStream* videoSt = nullptr;
    qbav::CodecContextPtr videoDec;
    PacketQueue videoq;
    std::atomic<double> frameTimer{0.0};
    std::atomic<double> frameLastPts{AV_NOPTS_VALUE * 1.0};
    std::atomic<bool> frameLastPtsValid{false};
    std::atomic<double> frameLastDuration{0.0};
    std::atomic<double> frameLastDroppedPts{0.0};
    std::atomic<bool> frameLastDroppedValid{false};
    std::atomic<int64_t> frameLastDroppedPos{-1};
    std::atomic<int> dropEarly{0};
    std::atomic<int> dropLate{0};
    std::atomic<double> frameLastFilterDelay{0.0};
    double frameLastReturnedTime = 0.0;  // video thread
    double videoClock = 0.0;             // video thread
    std::atomic<double> videoCurrentPts{0.0};
    std::atomic<double> videoCurrentPtsDrift{0.0};
    std::atomic<int64_t> videoCurrentPos{-1};
    std::array<VideoPicture, kPictureRingSize> pictq;
    int pictqSize = 0;    // pictq mutex
    int pictqRindex = 0;  // main thread
    int pictqWindex = 0;  // video thread
    std::mutex pictqMutex;
    std::condition_variable pictqCond;
    // Output size of the filter graph (0 before the first graph).
    std::atomic<int> graphWidth{0};
    std::atomic<int> graphHeight{0};

    // --- window (main thread) -----------------------------------------------
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    int xleft = 0, ytop = 0, width = 0, height = 0;
    bool fullScreen = false;
    int screenWidth = 0, screenHeight = 0;   // "-x"/"-y", then the size the user gave the window
    std::atomic<int> exitStatusRequest{-1};  // main thread: set by an exit from a handler
    int64_t lastStatusTime = 0;              // main thread

    // --- operations ----------------------------------------------------------
    // ReadThread.cpp
    void startReadThread();
    int readThreadMain();
    static int interruptCallback(void* opaque);
    // StreamOpen.cpp
    int streamComponentOpen(int streamIndex);
    void streamComponentClose(int streamIndex);
    void streamCycleChannel(AVMediaType type);
    // Seek.cpp
    void streamSeek(int64_t pos, int64_t rel, bool byBytes);
    void seekByKey(double increment);
    void seekByMouse(double x);
    // Clocks.cpp
    double audioClockNow() const;
    double videoClockNow() const;
    double externalClockNow() const;
    double masterClock() const;
    int masterSyncType() const;
    // Whether the master clock belongs to the position the queues now hold:
    // after a seek the audio clock does only once the callback plays sound
    // from the new position.
    bool masterClockCurrent() const;
    void togglePause();
    void updateVideoPts(double pts, int64_t pos);
    bool frameDropEnabled() const;
    // AudioOutput.cpp
    int openAudioDevice(const AVChannelLayout& wanted, int wantedRate);
    static void audioCallback(void* opaque, Uint8* stream, int len);
    int audioDecodeFrame();
    // VideoDecoder.cpp
    void videoThreadMain();
    int queuePicture(AVFrame* frame, double pts, int64_t pos);
    // PictureQueue.cpp
    void allocPicture(int index);
    void freePictures();
    // SubtitleDecoder.cpp
    void subtitleThreadMain();
    void freeSubpictures();
    // Refresh.cpp
    void refreshThreadMain();
    void videoRefresh();
    // Display.cpp
    void videoDisplay();
    void videoImageDisplay();
    // AudioDisplay.cpp
    void videoAudioDisplay();
    // EventLoop.cpp: runs until an exit is asked for; answers the status.
    int eventLoop();
    void handleKey(const SDL_KeyboardEvent& key);
    // A resize of the window: kept as the window size unless in full screen.
    void keepUserSize(int w, int h);
    // Window.cpp
    int videoOpen(bool force);
    void fillAreaBlack();

    // Wall clock in µs and in seconds.
    static int64_t now();
    static double nowSeconds() { return now() / 1000000.0; }
    // Asks the main thread to end the run with the status (any player
    // thread; a failure asked for first is not overridden).
    void pushQuit(int status);
    // Stops the run from the main thread with the status.
    void requestExit(int status) {
        if (exitStatusRequest.load() < 0) exitStatusRequest = status;
    }
};

}  // namespace qbplay

// The audio/video presenter over SDL2.
#include "VAPlayerImpl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "AudioApi.h"
#include "MediaDiagnostics.h"
#include "MediaLibrary.h"
#include "buffermgr/Descriptions.h"

namespace {

// Blocks stamped at or before this play as silence.
constexpr double kSilentLeadIn = 0.04;
// A frame is due once the clock is within this of its time.
constexpr double kDueTolerance = 1e-6;
// Longest sleep of the video thread while the next frame is not yet due.
constexpr int kMaxFrameWaitMs = 100;
// A drain gives up when the device has taken no block for this long.
constexpr auto kDrainStall = std::chrono::milliseconds(1000);

}  // namespace

// Returns null before InitMediaLibrary has run; otherwise returns a player allocated with new.
CVAPlayer* CreateVAPlayer() {
    if (!g_bMediaLibraryInitialized.load()) return nullptr;
    return new CVAPlayerImpl();
}

CVAPlayerImpl::CVAPlayerImpl() = default;

// Stop flushes without draining, and Close shuts the audio device and ends the video thread. Only
// after that are the window, renderer and texture destroyed under m_csSDL, so no thread draw can
// still be using them. The video subsystem is quit only if SetVideoWindow started it.
CVAPlayerImpl::~CVAPlayerImpl() {
    Stop(false, nullptr);
    Close();
    {
        CXAutoLock lock(m_csSDL);
        DestroyVideoOutput();
    }
    if (m_bVideoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Locks only when a device is open; with no device there is no callback to keep out, so callers
// can bracket slot state the same way either way.
void CVAPlayerImpl::LockDevice() {
    if (m_bAudioOpen.load()) SDL_LockAudioDevice(m_audioDevice);
}

void CVAPlayerImpl::UnlockDevice() {
    if (m_bAudioOpen.load()) SDL_UnlockAudioDevice(m_audioDevice);
}

// Returns 0 without change if a device is already open. Returns -1 for an unsupported channel
// count or rate, or when SDL fails.
int CVAPlayerImpl::OpenAudio(bool bHasAudio, int nChannels, int nSamplesPerSec) {
    if (m_bAudioOpen.load()) return 0;
    if (bHasAudio) {
        // Only 1, 2, 4 or 6 channels are accepted.
        if (nChannels != 1 && nChannels != 2 && nChannels != 4 && nChannels != 6) return -1;
        // A block is a 25th of a second and must fit SDL's 16-bit sample count. At 48000 Hz a
        // block is 1920 frames. Rates under 25 give 0 frames, and rates of 1638400 or more give
        // over 65535 frames; both are refused.
        if (nSamplesPerSec / 25 <= 0 || nSamplesPerSec / 25 > 0xFFFF) return -1;
    } else {
        // Without audio the device still opens as silent stereo at 48 kHz, so its callback keeps
        // driving the clock.
        nChannels = 2;
        nSamplesPerSec = 48000;
    }
    m_bHasAudio.store(bHasAudio);
    m_nChannels = nChannels;
    m_nSamplesPerSec = nSamplesPerSec;
    m_nBlockFrames = nSamplesPerSec / 25;
    m_bSlotActive.store(false);
    m_iSlotFrame = 0;
    // The silent clock counts on from the current position rather than from zero.
    m_dbSilentBase = m_dbPosition.load();
    m_llSilentFrames = 0;

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "SDL_OpenAudio: %s\n", SDL_GetError());
        return -1;
    }
    SDL_AudioSpec want;
    SDL_AudioSpec have;
    std::memset(&want, 0, sizeof(want));
    want.freq = nSamplesPerSec;
    want.format = AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(nChannels);
    want.silence = 0;
    // One block per callback: at 48 kHz stereo that is 1920 frames × 2 channels × 2 bytes = 7680
    // bytes.
    want.samples = static_cast<Uint16>(m_nBlockFrames);
    want.callback = &CVAPlayerImpl::AudioCallback;
    want.userdata = this;
    // No allowed changes: SDL converts to the device and calls back for
    // exactly one block of this format. The device starts paused.
    m_audioDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_audioDevice == 0) {
        std::fprintf(stderr, "SDL_OpenAudio: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return -1;
    }
    // Set only once the device has opened; LockDevice, Play, Pause, Stop and Close all test it.
    m_bAudioOpen.store(true);
    return 0;
}

// The device goes first, so no callback can touch the slot or current block. Then the video thread
// ends, so nothing reads the video queue. After that every queued and current buffer is given back
// and the clock returns to 0.
int CVAPlayerImpl::Close() {
    if (m_bAudioOpen.load()) {
        // Joins SDL's audio thread: no callback runs after this.
        SDL_CloseAudioDevice(m_audioDevice);
        m_audioDevice = 0;
        m_bAudioOpen.store(false);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // kStopped makes further pushes fail, so nothing new arrives while the queues are emptied
    // below.
    m_iState.store(kStopped);
    EndVideoThread();
    ReleaseVideoQueue();
    ReleaseAudioQueue();
    m_bSlotActive.store(false);
    m_iSlotFrame = 0;
    ReleaseCurrentBlock();
    m_dbPosition.store(0.0);
    m_dbSilentBase = 0.0;
    m_llSilentFrames = 0;
    return 0;
}

// Needs an open device. The device opens paused, so this unpause is what starts callbacks and
// moves the clock.
int CVAPlayerImpl::Play() {
    if (!m_bAudioOpen.load()) return -1;
    if (m_iState.load() == kPlaying) return 0;
    size_t nQueued;
    {
        CXAutoLock lock(m_csAudioQueue);
        nQueued = m_audioQueue.size();
    }
    MediaDiagnostic("Start Play. audiobuffer size:%d\n", static_cast<int>(nQueued));
    m_iState.store(kPlaying);
    SDL_PauseAudioDevice(m_audioDevice, 0);
    return 0;
}

int CVAPlayerImpl::Pause() {
    if (m_iState.load() != kPlaying) return 0;
    m_iState.store(kPaused);
    // Returns once the callback has finished: the queues stay as they are.
    if (m_bAudioOpen.load()) SDL_PauseAudioDevice(m_audioDevice, 1);
    return 0;
}

// Polls every 10 ms until the audio queue is empty and no slot is in progress. It gives up once
// the queued count has stayed the same for more than kDrainStall. nLast starts at SIZE_MAX, so the
// first pass always counts as a change.
void CVAPlayerImpl::DrainAudio() {
    size_t nLast = SIZE_MAX;
    auto lastChange = std::chrono::steady_clock::now();
    for (;;) {
        size_t nQueued;
        {
            CXAutoLock lock(m_csAudioQueue);
            nQueued = m_audioQueue.size();
        }
        if (nQueued == 0 && !m_bSlotActive.load()) return;
        auto now = std::chrono::steady_clock::now();
        if (nQueued != nLast) {
            nLast = nQueued;
            lastChange = now;
        } else if (now - lastChange > kDrainStall) {
            return;  // the device has stopped taking blocks
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Returns 0 at once when already stopped. With bDrain set on a playing player, queued audio plays
// out before the flush.
int CVAPlayerImpl::Stop(bool bDrain, double* pdbPos) {
    const int iOld = m_iState.load();
    if (iOld == kStopped) return 0;
    // From here on pushes are refused; each queue is emptied under its lock
    // after this, so no push can land behind the flush.
    m_iState.store(kStopped);
    // Draining only happens while the device is unpaused and pulling blocks; from kPaused the
    // count would never change and the drain would just wait out the stall.
    if (iOld == kPlaying && bDrain && m_bAudioOpen.load()) DrainAudio();

    // The video thread pops under the same queue lock, so after this it finds the queue empty.
    ReleaseVideoQueue();
    // With the device locked the callback is not running and cannot start:
    // it touches no block once the lock is taken.
    LockDevice();
    ReleaseAudioQueue();
    m_bSlotActive.store(false);
    m_iSlotFrame = 0;
    ReleaseCurrentBlock();
    UnlockDevice();
    // The device is left paused and idle, and the clock keeps the last played time, which is what
    // pdbPos receives.
    if (m_bAudioOpen.load()) SDL_PauseAudioDevice(m_audioDevice, 1);
    if (pdbPos) *pdbPos = m_dbPosition.load();
    return 0;
}

// The position and the silent base change together under the device lock, so the callback never
// reads one without the other. The video thread is then woken to check queued frames against the
// new time.
int CVAPlayerImpl::SetPos(double dbSeconds) {
    LockDevice();
    m_dbPosition.store(dbSeconds);
    m_dbSilentBase = dbSeconds;
    m_llSilentFrames = 0;
    UnlockDevice();
    if (m_bVideoThreadStarted.load()) m_videoThread.event.SetEvent();
    return 0;
}

double CVAPlayerImpl::GetPos() { return m_dbPosition.load(); }

// Either pointer may be null. The two sizes are read under separate locks, so they need not come
// from the same instant.
int CVAPlayerImpl::GetQueueSizes(uint64_t* pulVideo, uint64_t* pulAudio) {
    {
        CXAutoLock lock(m_csVideoQueue);
        if (pulVideo) *pulVideo = m_videoQueue.size();
    }
    {
        CXAutoLock lock(m_csAudioQueue);
        if (pulAudio) *pulAudio = m_audioQueue.size();
    }
    return 0;
}

// The value is in decibels and is added to each block's own volume in StartSlot, so it takes
// effect from the next slot; 0 leaves samples unchanged.
int CVAPlayerImpl::SetVolume(double dbVolume) {
    m_dbMasterVolume.store(dbVolume);
    return 0;
}

// The queue holds a read count and a reference on each surface, and GiveBack is called on it when
// it is shown or flushed. The stopped check runs under the queue lock, so Stop's flush cannot miss
// a push.
int CVAPlayerImpl::PushVideoSurface(CVideoSurface* pSurface) {
    if (!pSurface) return -1;
    {
        CXAutoLock lock(m_csVideoQueue);
        if (m_iState.load() == kStopped) return -1;
        pSurface->IncrementReadCount();
        pSurface->AddRef();
        m_videoQueue.push_back(pSurface);
    }
    if (m_bVideoThreadStarted.load()) m_videoThread.event.SetEvent();
    return 0;
}

// Each block's volume is kept at the same position in m_volumeQueue. Without audio, the block is
// accepted with 0 but not kept.
int CVAPlayerImpl::PushAudioSamples(CAudioSamples* pSamples, double dbVolume) {
    if (!pSamples) return -1;
    CXAutoLock lock(m_csAudioQueue);
    if (m_iState.load() == kStopped) return -1;
    if (!m_bHasAudio.load()) return 0;
    pSamples->IncrementReadCount();
    pSamples->AddRef();
    m_audioQueue.push_back(pSamples);
    m_volumeQueue.push_back(dbVolume);
    return 0;
}

// piLevels is reset first and then filled from the block now playing; with no block playing it
// stays as the reset left it.
int CVAPlayerImpl::GetVUMeter(int* piLevels) {
    if (!piLevels) return 0;
    ResetVUMeter(piLevels, false, true);
    CXAutoLock lock(m_csCurrentBlock);
    if (m_pCurrentBlock) VUMeter(m_pCurrentBlock, piLevels);
    return 0;
}

// The queue is swapped out under the lock and given back outside it, so GiveBack never runs while
// the queue lock is held.
void CVAPlayerImpl::ReleaseVideoQueue() {
    std::deque<CVideoSurface*> queue;
    {
        CXAutoLock lock(m_csVideoQueue);
        queue.swap(m_videoQueue);
    }
    for (CVideoSurface* pSurface : queue) GiveBack(pSurface);
}

// m_volumeQueue is cleared together with the blocks so the two queues stay paired.
void CVAPlayerImpl::ReleaseAudioQueue() {
    std::deque<CAudioSamples*> queue;
    {
        CXAutoLock lock(m_csAudioQueue);
        queue.swap(m_audioQueue);
        m_volumeQueue.clear();
    }
    for (CAudioSamples* pSamples : queue) GiveBack(pSamples);
}

// Taken under the lock and released outside it, the same way StartSlot replaces the block.
void CVAPlayerImpl::ReleaseCurrentBlock() {
    CAudioSamples* pBlock;
    {
        CXAutoLock lock(m_csCurrentBlock);
        pBlock = m_pCurrentBlock;
        m_pCurrentBlock = nullptr;
    }
    if (pBlock) GiveBack(pBlock);
}

// ---- audio thread ----

void SDLCALL CVAPlayerImpl::AudioCallback(void* pUser, Uint8* pStream, int iLen) {
    static_cast<CVAPlayerImpl*>(pUser)->FillAudio(pStream, iLen);
}

// Makes the next fully written queued block the slot. Returns false when the queue is empty, which
// leaves the previous current block in place for the VU meter.
bool CVAPlayerImpl::StartSlot() {
    for (;;) {
        CAudioSamples* pBlock = nullptr;
        double dbVolume = 0.0;
        {
            CXAutoLock lock(m_csAudioQueue);
            if (m_audioQueue.empty()) return false;
            pBlock = m_audioQueue.front();
            m_audioQueue.pop_front();
            if (!m_volumeQueue.empty()) {
                dbVolume = m_volumeQueue.front();
                m_volumeQueue.pop_front();
            }
        }
        // Blocks are pushed once written; one that is not is passed over
        // rather than waited for on the audio thread.
        if (pBlock->WaitForWriteCompletion(0) != 0) {
            // A skipped block is given back at once and is never played.
            GiveBack(pBlock);
            continue;
        }
        const SSamplesDescription desc = CopyDescription(pBlock);

        // A frame is one 16-bit sample per channel: 4 bytes for stereo.
        const size_t frameBytes = static_cast<size_t>(m_nChannels) * 2;
        // nValid is capped by the block's sample count, by one slot, and by what the buffer holds.
        // For example, 2000 samples with 1920-frame blocks gives 1920, and a 4000-byte stereo
        // buffer would then cap it at 1000.
        int nValid = std::clamp(desc.nSamples, 0, m_nBlockFrames);
        if (!desc.pData) nValid = 0;
        nValid = static_cast<int>(std::min<size_t>(nValid, pBlock->GetBufferSize() / frameBytes));
        m_iSlotValidFrames = nValid;
        m_pSlotData = reinterpret_cast<const int16_t*>(desc.pData);
        m_dbSlotTime = desc.dbTime;
        // Blocks stamped at 0.04 s or earlier render as zeros but still move the clock.
        m_bSlotSilent = desc.dbTime <= kSilentLeadIn;
        // Decibels to a linear factor: a total of -6 dB gives 10^(-0.3) ≈ 0.501, and 0 dB gives 1.
        m_dbSlotGain = std::pow(10.0, (dbVolume + m_dbMasterVolume.load()) / 20.0);
        // Gains this close to 1 skip the multiply, and samples are copied as they are.
        m_bSlotUnity = m_dbSlotGain > 0.999 && m_dbSlotGain < 1.001;
        m_iSlotFrame = 0;

        CAudioSamples* pPrevious;
        {
            CXAutoLock lock(m_csCurrentBlock);
            pPrevious = m_pCurrentBlock;
            m_pCurrentBlock = pBlock;  // keeps the presenter's read and reference
        }
        // The previous block is released only after the swap and outside the lock.
        if (pPrevious) GiveBack(pPrevious);
        // Set last, so when FillAudio sees the slot active, every slot field is already filled.
        m_bSlotActive.store(true);
        return true;
    }
}

// Writes nFrames frames of the slot starting at frame iFrom. Frames past the valid count, or all
// of them for a silent slot, become zeros. For example, with 1000 valid frames, iFrom 800 and
// nFrames 500, 200 frames are copied and 300 are zeroed.
void CVAPlayerImpl::RenderSlot(int16_t* pOut, int iFrom, int nFrames) {
    const int nChannels = m_nChannels;
    int nAudible = 0;
    if (!m_bSlotSilent) nAudible = std::clamp(m_iSlotValidFrames - iFrom, 0, nFrames);
    const int16_t* pIn = m_pSlotData + static_cast<size_t>(iFrom) * nChannels;
    const size_t nSamples = static_cast<size_t>(nAudible) * nChannels;
    if (m_bSlotUnity) {
        if (nSamples) std::memcpy(pOut, pIn, nSamples * sizeof(int16_t));
    } else {
        const double g = m_dbSlotGain;
        for (size_t i = 0; i < nSamples; ++i) {
            double v = pIn[i] * g;
            // Scaled samples saturate at the 16-bit limits instead of wrapping.
            pOut[i] = v > 32767.0 ? 32767 : v < -32768.0 ? -32768 : static_cast<int16_t>(v);
        }
    }
    // Short blocks are padded with silence to a whole slot.
    std::memset(pOut + nSamples, 0,
                (static_cast<size_t>(nFrames) * nChannels - nSamples) * sizeof(int16_t));
}

// Each pass writes whatever is smaller: the rest of the current slot or the rest of the request.
// One callback can therefore end one block and start the next.
void CVAPlayerImpl::FillAudio(Uint8* pStream, int iLen) {
    const int frameBytes = m_nChannels * 2;
    int nFramesLeft = iLen / frameBytes;
    const int nTail = iLen - nFramesLeft * frameBytes;
    // A byte count that is not a whole number of frames has its tail zeroed up front.
    if (nTail > 0) std::memset(pStream + iLen - nTail, 0, static_cast<size_t>(nTail));
    int16_t* pOut = reinterpret_cast<int16_t*>(pStream);
    bool bClockMoved = false;

    while (nFramesLeft > 0) {
        // Once the blocks run out, the rest of the buffer is silence. Only a stream without audio
        // moves the silent clock here; with audio, the clock holds at the last rendered time until
        // more blocks arrive.
        if (!m_bSlotActive.load() && !StartSlot()) {
            std::memset(pOut, 0, static_cast<size_t>(nFramesLeft) * frameBytes);
            if (!m_bHasAudio.load()) {
                m_llSilentFrames += nFramesLeft;
                m_dbPosition.store(m_dbSilentBase +
                                   static_cast<double>(m_llSilentFrames) / m_nSamplesPerSec);
                bClockMoved = true;
            }
            break;
        }
        const int n = std::min(nFramesLeft, m_nBlockFrames - m_iSlotFrame);
        RenderSlot(pOut, m_iSlotFrame, n);
        m_iSlotFrame += n;
        nFramesLeft -= n;
        pOut += static_cast<size_t>(n) * m_nChannels;
        // The clock is the slot's stamp plus the frames played so far: 960 frames into a block
        // stamped 10.0 at 48 kHz gives 10.02 s.
        m_dbPosition.store(m_dbSlotTime + static_cast<double>(m_iSlotFrame) / m_nSamplesPerSec);
        bClockMoved = true;
        // A finished slot makes the next pass call StartSlot.
        if (m_iSlotFrame >= m_nBlockFrames) {
            m_iSlotFrame = 0;
            m_bSlotActive.store(false);
        }
    }
    // Frames wait for the clock: wake the video thread when it has moved.
    if (bClockMoved && m_bVideoThreadStarted.load()) m_videoThread.event.SetEvent();
}

// ---- video thread ----

long CVAPlayerImpl::VideoThreadProc(void* pArg) {
    static_cast<CVAPlayerImpl*>(pArg)->VideoLoop();
    return 0;
}

// Only the first call starts the thread. The event is reset first, so an old signal cannot wake
// the new loop. The started flag is set before Create, so pushes made during start-up already
// signal the event, and it is cleared again if Create fails.
void CVAPlayerImpl::StartVideoThread() {
    CXAutoLock lock(m_csVideoThread);
    if (m_bVideoThreadStarted.load()) return;
    m_videoThread.bRunning.store(true);
    m_videoThread.event.ResetEvent();
    m_bVideoThreadStarted.store(true);
    if (!m_videoThread.thread.Create(&CVAPlayerImpl::VideoThreadProc, this, 0, 1048576))
        m_bVideoThreadStarted.store(false);
}

// bRunning is cleared before the event is set, so the woken loop sees it and leaves. The started
// flag drops only after the thread.Lock(-1) call.
void CVAPlayerImpl::EndVideoThread() {
    CXAutoLock lock(m_csVideoThread);
    if (!m_bVideoThreadStarted.load()) return;
    m_videoThread.bRunning.store(false);
    m_videoThread.event.SetEvent();
    m_videoThread.thread.Lock(-1);
    m_bVideoThreadStarted.store(false);
}

// Shows queued surfaces in order, each once the clock reaches its time. The queue lock is taken
// and released by hand so that it is never held while waiting, or while the callback and the draw
// run.
void CVAPlayerImpl::VideoLoop() {
    while (m_videoThread.bRunning.load()) {
        m_csVideoQueue.Lock(-1);
        if (m_videoQueue.empty()) {
            m_csVideoQueue.Unlock();
            m_videoThread.event.Lock(-1);
            continue;
        }
        CVideoSurface* pSurface = m_videoQueue.front();
        const SSurfaceDescription desc = CopyDescription(pSurface);
        const double dbPos = m_dbPosition.load();
        // Frames that are due or late are shown at once; none is dropped for being late.
        if (desc.dbTime > dbPos + kDueTolerance) {
            m_csVideoQueue.Unlock();
            // Sleep until the frame is due, at most 100 ms; a clock step, a
            // push or the end of the thread wakes it earlier.
            double dbWaitMs = std::ceil((desc.dbTime - dbPos) * 1000.0);
            int iWait =
                static_cast<int>(std::clamp(dbWaitMs, 1.0, static_cast<double>(kMaxFrameWaitMs)));
            m_videoThread.event.Lock(iWait);
            continue;
        }
        // The callback and its user pointer are read under the lock together with the pop, so
        // SetFrameCallback cannot change one without the other.
        m_videoQueue.pop_front();
        VAPlayerFrameCallback pfnFrame = m_pfnFrame;
        void* pUser = m_pFrameUser;
        m_csVideoQueue.Unlock();

        // Neither the callback nor the draw holds the queue lock, so pushes are not held up; the
        // surface is given back after both have run.
        if (pfnFrame) pfnFrame(pSurface, pUser);
        if (m_bOverlayEnabled.load()) DrawSurface(pSurface);
        GiveBack(pSurface);
    }
}

// Setting a callback also starts the video thread, because that thread is what calls it.
int CVAPlayerImpl::SetFrameCallback(VAPlayerFrameCallback pfnCallback, void* pUser) {
    {
        CXAutoLock lock(m_csVideoQueue);
        m_pfnFrame = pfnCallback;
        m_pFrameUser = pUser;
    }
    StartVideoThread();
    return 0;
}

// ---- video output ----

void CVAPlayerImpl::DestroyVideoOutput() {
    if (m_pTexture) SDL_DestroyTexture(m_pTexture);
    if (m_pRenderer) SDL_DestroyRenderer(m_pRenderer);
    if (m_pWindow && m_bOwnsWindow) SDL_DestroyWindow(m_pWindow);
    m_pTexture = nullptr;
    m_pRenderer = nullptr;
    m_pWindow = nullptr;
    m_bOwnsWindow = false;
    m_iTextureWidth = m_iTextureHeight = 0;
}

// The handle is written in hex to SDL_WINDOWID before the video subsystem is first initialised.
// Any previous output is destroyed before the new one is built.
int CVAPlayerImpl::SetVideoWindow(void* hWindow, int iWidth, int iHeight) {
    if (!hWindow) return -1;
    char szValue[128];
    std::snprintf(szValue, sizeof(szValue), "0x%lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(hWindow)));
    setenv("SDL_WINDOWID", szValue, 1);

    if (!m_bVideoInit) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fputs("Could not initialize SDL!\n", stderr);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return -1;
        }
        m_bVideoInit = true;
    }
    {
        CXAutoLock lock(m_csSDL);
        DestroyVideoOutput();
        const uintptr_t id = reinterpret_cast<uintptr_t>(hWindow);
        // The handle is first tried as an SDL window ID when it fits in 32 bits; otherwise it is
        // wrapped with SDL_CreateWindowFrom. Only a wrapped window is owned and destroyed later.
        SDL_Window* pWindow =
            id <= 0xFFFFFFFFu ? SDL_GetWindowFromID(static_cast<Uint32>(id)) : nullptr;
        bool bOwns = false;
        if (!pWindow) {
            pWindow = SDL_CreateWindowFrom(hWindow);
            bOwns = pWindow != nullptr;
        }
        SDL_Renderer* pRenderer = pWindow ? SDL_CreateRenderer(pWindow, -1, 0) : nullptr;
        // The old output is already gone, so a renderer failure leaves no video output at all.
        if (!pRenderer) {
            if (bOwns) SDL_DestroyWindow(pWindow);
            std::fputs("SDL SetVideo Mode Fail!\n", stderr);
            return -1;
        }
        m_pWindow = pWindow;
        m_bOwnsWindow = bOwns;
        m_pRenderer = pRenderer;
        // The screen size is the target rectangle of every draw and need not match the window.
        m_iScreenWidth = iWidth;
        m_iScreenHeight = iHeight;
    }
    // Enabling the overlay makes the video thread draw every surface it shows.
    StartVideoThread();
    m_bOverlayEnabled.store(true);
    return 0;
}

// Only the draw rectangle changes; the texture and renderer stay as they are.
int CVAPlayerImpl::ResizeVideoWindow(int iWidth, int iHeight) {
    CXAutoLock lock(m_csSDL);
    m_iScreenWidth = iWidth;
    m_iScreenHeight = iHeight;
    return 0;
}

int CVAPlayerImpl::ClearVideoWindow() {
    CXAutoLock lock(m_csSDL);
    if (!m_pRenderer) return 0;
    SDL_SetRenderDrawColor(m_pRenderer, 0, 0, 0, 255);
    SDL_RenderClear(m_pRenderer);
    SDL_RenderPresent(m_pRenderer);
    return 0;
}

// Draws only after SetVideoWindow has enabled the overlay.
int CVAPlayerImpl::ShowSurface(CVideoSurface* pSurface) {
    if (!m_bOverlayEnabled.load()) return 0;
    DrawSurface(pSurface);
    return 0;
}

// Waits without a timeout until the surface is written, then uploads it into a streaming texture
// the size of the surface; the texture is rebuilt whenever that size changes.
int CVAPlayerImpl::DrawSurface(CVideoSurface* pSurface) {
    if (!pSurface) return -1;
    pSurface->WaitForWriteCompletion(-1);
    const SSurfaceDescription desc = CopyDescription(pSurface);
    if (!desc.pData || desc.iWidth <= 0 || desc.iHeight <= 0 || desc.iLineSize <= 0) return -1;

    CXAutoLock lock(m_csSDL);
    if (!m_pRenderer) return -1;
    if (!m_pTexture || m_iTextureWidth != desc.iWidth || m_iTextureHeight != desc.iHeight) {
        if (m_pTexture) SDL_DestroyTexture(m_pTexture);
        m_pTexture = SDL_CreateTexture(m_pRenderer, SDL_PIXELFORMAT_YUY2,
                                       SDL_TEXTUREACCESS_STREAMING, desc.iWidth, desc.iHeight);
        if (!m_pTexture) {
            m_iTextureWidth = m_iTextureHeight = 0;
            std::fputs("Create Overlay Fail!\n", stderr);
            return -1;
        }
        m_iTextureWidth = desc.iWidth;
        m_iTextureHeight = desc.iHeight;
    }
    void* pPixels = nullptr;
    int iPitch = 0;
    if (SDL_LockTexture(m_pTexture, nullptr, &pPixels, &iPitch) != 0) return -1;
    // The bytes go as they are: the picture shows right for YUYV surfaces.
    // Rows never go past the surface's own buffer.
    const size_t nRowsInBuffer = pSurface->GetBufferSize() / static_cast<size_t>(desc.iLineSize);
    // For example, a 100000-byte buffer with 1440-byte lines holds 69 rows, so only 69 rows of a
    // 576-row surface are copied.
    const int nRows = static_cast<int>(std::min<size_t>(desc.iHeight, nRowsInBuffer));
    uint8_t* pDst = static_cast<uint8_t*>(pPixels);
    // Equal pitches copy all rows in one go; otherwise rows are copied one by one, each cut to the
    // shorter pitch.
    if (iPitch == desc.iLineSize) {
        std::memcpy(pDst, desc.pData, static_cast<size_t>(nRows) * iPitch);
    } else {
        const size_t nRowBytes = static_cast<size_t>(std::min(iPitch, desc.iLineSize));
        for (int y = 0; y < nRows; ++y)
            std::memcpy(pDst + static_cast<size_t>(y) * iPitch,
                        desc.pData + static_cast<size_t>(y) * desc.iLineSize, nRowBytes);
    }
    SDL_UnlockTexture(m_pTexture);
    // The texture is stretched over the screen size set by SetVideoWindow or ResizeVideoWindow.
    SDL_Rect rect{0, 0, m_iScreenWidth, m_iScreenHeight};
    if (SDL_RenderCopy(m_pRenderer, m_pTexture, nullptr, &rect) != 0) SDL_GetError();
    SDL_RenderPresent(m_pRenderer);
    return 0;
}

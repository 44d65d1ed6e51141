// The audio/video presenter over SDL2.
#pragma once

#include <SDL.h>

#include <atomic>
#include <deque>

#include "VAPlayer.h"
#include "XSyncObject.h"

class CVAPlayerImpl : public CVAPlayer {
public:
    CVAPlayerImpl();
    ~CVAPlayerImpl() override;

    int OpenAudio(bool bHasAudio, int nChannels, int nSamplesPerSec) override;
    int Close() override;
    int Play() override;
    int Stop(bool bDrain, double* pdbPos) override;
    int Pause() override;
    int SetPos(double dbSeconds) override;
    int ShowSurface(CVideoSurface* pSurface) override;
    double GetPos() override;
    int GetQueueSizes(uint64_t* pulVideo, uint64_t* pulAudio) override;
    int SetVolume(double dbVolume) override;
    int SetVideoWindow(void* hWindow, int iWidth, int iHeight) override;
    int ResizeVideoWindow(int iWidth, int iHeight) override;
    int ClearVideoWindow() override;
    int SetFrameCallback(VAPlayerFrameCallback pfnCallback, void* pUser) override;
    int PushVideoSurface(CVideoSurface* pSurface) override;
    int PushAudioSamples(CAudioSamples* pSamples, double dbVolume) override;
    int GetVUMeter(int* piLevels) override;

    enum { kPlaying = 0, kPaused = 1, kStopped = 2 };

    // The body of SDL's audio callback: fills exactly iLen bytes from the
    // queued blocks, 40 ms slot by slot, and moves the clock.
    void FillAudio(Uint8* pStream, int iLen);

private:
    static void SDLCALL AudioCallback(void* pUser, Uint8* pStream, int iLen);
    bool StartSlot();
    void RenderSlot(int16_t* pOut, int iFrom, int nFrames);
    void DrainAudio();

    static long VideoThreadProc(void* pArg);
    void VideoLoop();
    void StartVideoThread();
    void EndVideoThread();
    int DrawSurface(CVideoSurface* pSurface);
    void DestroyVideoOutput();

    void ReleaseVideoQueue();
    void ReleaseAudioQueue();
    void ReleaseCurrentBlock();
    void LockDevice();
    void UnlockDevice();

    std::atomic<bool> m_bAudioOpen{false};
    std::atomic<int> m_iState{kStopped};
    std::atomic<bool> m_bHasAudio{true};
    int m_nChannels = 2;
    int m_nSamplesPerSec = 48000;
    int m_nBlockFrames = 1920;  // one 40 ms block
    SDL_AudioDeviceID m_audioDevice = 0;
    std::atomic<double> m_dbPosition{0.0};
    std::atomic<double> m_dbMasterVolume{0.0};

    // Guarded by m_csVideoQueue.
    VAPlayerFrameCallback m_pfnFrame = nullptr;
    void* m_pFrameUser = nullptr;

    // Video output; every SDL video and renderer call runs under m_csSDL.
    CXCriticalSection m_csSDL;
    bool m_bVideoInit = false;
    SDL_Window* m_pWindow = nullptr;
    bool m_bOwnsWindow = false;
    SDL_Renderer* m_pRenderer = nullptr;
    SDL_Texture* m_pTexture = nullptr;
    int m_iTextureWidth = 0;
    int m_iTextureHeight = 0;
    int m_iScreenWidth = 0;
    int m_iScreenHeight = 0;

    CXCriticalSection m_csAudioQueue;
    std::deque<CAudioSamples*> m_audioQueue;
    std::deque<double> m_volumeQueue;

    CXCriticalSection m_csVideoQueue;
    std::deque<CVideoSurface*> m_videoQueue;

    XNotifyThreadHandle m_videoThread;
    CXCriticalSection m_csVideoThread;  // starting and ending the thread
    std::atomic<bool> m_bVideoThreadStarted{false};
    std::atomic<bool> m_bOverlayEnabled{false};

    CXCriticalSection m_csCurrentBlock;
    CAudioSamples* m_pCurrentBlock = nullptr;

    // The 40 ms slot being played: its block is the current block. Touched
    // by the audio callback, and by others only with the device locked or closed.
    std::atomic<bool> m_bSlotActive{false};
    int m_iSlotFrame = 0;
    int m_iSlotValidFrames = 0;
    bool m_bSlotSilent = false;
    double m_dbSlotGain = 1.0;
    bool m_bSlotUnity = true;
    double m_dbSlotTime = 0.0;
    const int16_t* m_pSlotData = nullptr;
    // The silent clock: frames played since m_dbSilentBase.
    double m_dbSilentBase = 0.0;
    int64_t m_llSilentFrames = 0;
};

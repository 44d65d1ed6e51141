// The file player: a decoder, a presenter, two buffer pools and a decode
// thread that fills the pools' buffers and hands them to the presenter.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "BufferPool.h"
#include "FileDecoder.h"
#include "FilePlayer.h"
#include "MediaBuffer.h"
#include "VAPlayer.h"
#include "XSyncObject.h"

class CFilePlayerImpl : public CFilePlayer {
public:
    explicit CFilePlayerImpl(const SFilePlayerParam* pParam);
    ~CFilePlayerImpl() override;

    int Open(const char* szPath, const IFOInfo* pTitleOptions) override;
    double GetDuration() override;
    int GetVideoStreamCount() override;
    int GetAudioStreamCount() override;
    int GetSubtitleStreamCount() override;
    int SetVideoStream(int iPos) override;
    int SetAudioStream(int iPos) override;
    int SetSubtitleStream(int iPos, const char* szPath) override;
    int SetSubtitleCodePage(const char* szCodePage) override;
    int SetSubtitleFont(const SSubtitleFont& font) override;
    int GetStatus() override;
    int Release() override;
    int SetVideoWindow(void* hWindow, int iWidth, int iHeight) override;
    int ResizeVideoWindow(int iWidth, int iHeight) override;
    int ClearVideoWindow() override;
    int SetEventCallback(FilePlayerEventCallback pfnCallback, void* pUser) override;
    int Seek(double dbSeconds) override;
    double GetPos() override;
    bool IsBufferEmpty() override;
    int SetVolume(double dbVolume) override;
    void* LockCurrentFrame(SVideoFormat* pFormat, double* pdbTime) override;
    void UnlockCurrentFrame() override;
    int Play() override;
    int Stop(bool bDrain) override;
    int Pause() override;

    enum { kPlaying = 0, kPaused = 1, kStopped = 2 };

    // Inspection for tests and benchmarks.
    double GetAudioClock();
    CVideoSurfaceManager& SurfacePool() { return m_surfacePool; }
    CAudioSamplesManager& SamplePool() { return m_samplePool; }
    // The picture format asked of the decoder at the last Open.
    const SVideoFormat& PictureFormat() const { return m_picture; }
    CVAPlayer* Presenter() { return m_pPresenter; }

private:
    static long DecodeThreadProc(void* pArg);
    void DecodeLoop();
    void DecodePass();
    bool TakeSurface(CVideoSurface** ppSurface);
    bool TakeSamples(CAudioSamples** ppSamples);
    void KeepClockMoving();
    void PlayOutQueuedFrames();
    void ReportEvent(int iCode);

    // The decode thread's passes: start, and stop until it rests.
    void StartPasses();
    void StopPasses();
    template <class F>
    int WithDecodingHeld(F fn);

    static void OnFrame(CVideoSurface* pSurface, void* pUser);
    void MakeCurrent(CVideoSurface* pSurface);
    void DropCurrentFrame();

    void WriteSurfaceDescription(CVideoSurface* pSurface, const SFrameInfo& info);
    void WriteSamplesDescription(CAudioSamples* pSamples, const SFrameInfo& info);
    void SeekPicture(double dbSeconds);
    void PushPendingAudio();
    void DropPendingAudio();
    int OpenStreams(const char* szPath, const IFOInfo* pTitleOptions);
    void CloseStreams();

    CFileDecoder* m_pDecoder = nullptr;
    CVAPlayer* m_pPresenter = nullptr;
    bool m_bUseSourceSize = false;
    SFilePlayerParam m_param;
    SVideoFormat m_picture{};
    SMediaFileInfoEx m_info;
    bool m_bOpen = false;

    std::atomic<double> m_dbCurrentTime{0.0};
    std::atomic<int> m_iStatus{kStopped};

    CVideoSurfaceManager m_surfacePool;
    CAudioSamplesManager m_samplePool;

    // Guards the current frame; held by the host between LockCurrentFrame
    // and UnlockCurrentFrame.
    CXCriticalSection m_csFrame;
    CVideoSurface* m_pCurrentFrame = nullptr;

    // The decode thread's flags and thread. Its passes start and stop through
    // m_passMutex and m_passWake; m_bInPass (under the mutex) is set while a
    // pass runs.
    XLoopThreadHandle m_decodeThread;
    bool m_bThreadStarted = false;
    std::mutex m_passMutex;
    std::condition_variable m_passWake;
    bool m_bInPass = false;
    // Set when a pass ended by itself (end of file, read error).
    std::atomic<bool> m_bPassFinished{false};

    CXCriticalSection m_csEvent;
    FilePlayerEventCallback m_pfnEvent = nullptr;
    void* m_pEventUser = nullptr;

    // Written before the decode thread starts, read by it.
    std::atomic<bool> m_bVideoEnabled{false};
    std::atomic<bool> m_bAudioEnabled{false};
    int m_nOutChannels = 2;

    // Audio blocks the decoder delivered while Seek looked for its picture;
    // they go to the presenter ahead of the decode thread's blocks. Touched
    // only by the host's thread.
    std::deque<CAudioSamples*> m_pendingAudio;
    // Counts seeks; every pushed surface carries it as its tag.
    std::atomic<int> m_iSeekGeneration{0};

    // Decode thread: since when the presenter has had no audio while the
    // surface pool was exhausted.
    bool m_bStarved = false;
    std::chrono::steady_clock::time_point m_lastClockStep;
};

// The file player: a decode thread fills pooled buffers through the decoder
// and pushes them to the presenter; the presenter hands each frame back when
// the audio clock reaches it, and that frame becomes the current frame.
#include "FilePlayerImpl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "MediaDiagnostics.h"
#include "MediaLibrary.h"
#include "buffermgr/Descriptions.h"

namespace {

constexpr int kPoolCount = 100;
constexpr int kBlockSamples = 1920;  // 40 ms at 48 kHz
constexpr int kOutputRate = 48000;
constexpr int kSampleFormatS16 = 1;  // AV_SAMPLE_FMT_S16
// The decode thread waits this long for a buffer before it looks at its
// flags again, so Pause, Stop, Seek and Release never wait on a full pool.
constexpr int kTakeWaitMs = 20;
// Seek's wait for a surface (the presenter has given everything back by then).
constexpr int kSeekTakeWaitMs = 1000;
// Longest step of the clock while the presenter runs dry of audio.
constexpr double kMaxClockStep = 0.2;

void ResetFrameInfo(SFrameInfo* pInfo) {
    std::memset(pInfo, 0, sizeof(*pInfo));
    pInfo->iType = 0;
    pInfo->dbTime = 0.0;
    pInfo->sVideo.enumColorFormat = CF_NONE;
    pInfo->sAudio.enumSampleFormat = -1;
}

// Buffers the decode thread hands back unfilled.
void GiveBackUnwritten(CAVContent* pContent) {
    pContent->SignalWriteCompletion();
    GiveBack(pContent);
}

}  // namespace

CFilePlayer* CreateFilePlayer(const SFilePlayerParam* pParam) {
    if (!g_bMediaLibraryInitialized.load() || !pParam) return nullptr;
    return new CFilePlayerImpl(pParam);
}

CFilePlayerImpl::CFilePlayerImpl(const SFilePlayerParam* pParam) : m_param(*pParam) {
    m_bUseSourceSize = m_param.sVideo.iWidth == 0 || m_param.sVideo.iHeight == 0;
    m_bVideoEnabled.store(m_param.bVideo);
    m_bAudioEnabled.store(m_param.bAudio);
    m_pDecoder = CreateFileDecoder();
    m_pPresenter = CreateVAPlayer();
}

CFilePlayerImpl::~CFilePlayerImpl() {
    // Release ends the presenter's video thread first, so no frame callback
    // can make a new frame current after the last one is given back.
    Release();
    DropCurrentFrame();
    delete m_pDecoder;
    m_pDecoder = nullptr;
    delete m_pPresenter;
    m_pPresenter = nullptr;
}

// ---- opening and closing ----

int CFilePlayerImpl::Open(const char* szPath, const IFOInfo* pTitleOptions) {
    if (!m_pDecoder || !m_pPresenter || !szPath || m_bOpen) return QB_FAIL;
    DropCurrentFrame();
    int iResult = OpenStreams(szPath, pTitleOptions);
    if (iResult != QB_OK) {
        CloseStreams();
        return iResult;
    }
    m_bOpen = true;
    return QB_OK;
}

int CFilePlayerImpl::OpenStreams(const char* szPath, const IFOInfo* pTitleOptions) {
    if (m_pDecoder->Open(szPath, pTitleOptions) != 0) return QB_FAIL;
    m_pDecoder->GetMediaFileInfoEx(&m_info);

    bool bVideo = m_param.bVideo;
    bool bAudio = m_param.bAudio;
    MediaDiagnostic("File Info of %s\n", szPath);
    if (m_info.bIncludeAudio) {
        MediaDiagnostic("Audio info:\n");
        MediaDiagnostic("Channel:%d\n", m_info.iChannel);
        MediaDiagnostic("SamplesPerSec:%d\n", m_info.iSamplesPerSec);
        MediaDiagnostic("Samples:%lld\n", static_cast<long long>(m_info.llSampleNum));
    } else {
        bAudio = false;
    }
    if (m_info.bIncludeVideo) {
        MediaDiagnostic("Video info:\n");
        MediaDiagnostic("Width:%d\n", m_info.iWidth);
        MediaDiagnostic("Height:%d\n", m_info.iHeight);
        MediaDiagnostic("StandRate:%d\n", m_info.iStandardRate);
        MediaDiagnostic("StandScale:%d\n", m_info.iStandardScale);
        MediaDiagnostic("ColorFormat:%d\n", m_info.enumColorFormat);
        MediaDiagnostic("Gop:%d\n", m_info.iGop);
        MediaDiagnostic("FramesNum:%lld\n", static_cast<long long>(m_info.llFrameNum));
    } else {
        bVideo = false;
    }

    // The picture format asked of the decoder: the creation record's, with
    // the source's colour format for -1 and the source's size for a zero
    // width or height. Zero line sizes follow from the format and width.
    SVideoFormat picture = m_param.sVideo;
    if (bVideo) {
        if (picture.enumColorFormat == CF_NONE) picture.enumColorFormat = m_info.enumColorFormat;
        if (m_bUseSourceSize) {
            picture.iWidth = m_info.iWidth;
            picture.iHeight = m_info.iHeight;
            GetColorFormatLineSizes(picture.enumColorFormat, picture.iWidth, picture.iLineSize);
        } else if (picture.iLineSize[0] == 0 && picture.iLineSize[1] == 0 &&
                   picture.iLineSize[2] == 0 && picture.iLineSize[3] == 0) {
            GetColorFormatLineSizes(picture.enumColorFormat, picture.iWidth, picture.iLineSize);
        }
        picture.dbAspect = 0.0;
        SSurfaceFormat surface;
        surface.iWidth = picture.iWidth;
        surface.iHeight = picture.iHeight;
        surface.iTotalLineSize = picture.iLineSize[0] + picture.iLineSize[1] +
                                 picture.iLineSize[2] + picture.iLineSize[3];
        surface.enumColorFormat = picture.enumColorFormat;
        if (m_surfacePool.Init(&surface, kPoolCount, 0) != 0) {
            std::fprintf(stderr, "FilePlayer: no video surfaces for %dx%d, colour format %d\n",
                         picture.iWidth, picture.iHeight, picture.enumColorFormat);
            return QB_FAIL;
        }
    }
    SAudioFormat audio{};
    if (bAudio) {
        SSamplesFormat samples;
        std::memset(&samples, 0, sizeof(samples));
        samples.sWaveFormatEx.nChannels = 16;
        samples.sWaveFormatEx.nSamplesPerSec = kOutputRate;
        samples.sWaveFormatEx.wBitsPerSample = 32;
        samples.sWaveFormatEx.nBlockAlign = 64;
        samples.nSamples = 2048;
        if (m_samplePool.Init(&samples, kPoolCount, 0) != 0) {
            std::fputs("FilePlayer: no audio buffers\n", stderr);
            return QB_FAIL;
        }
        audio.nSamples = kBlockSamples;
        audio.nSamplesPerSec = kOutputRate;
        audio.nChannels = std::clamp(m_info.iChannel, 1, 2);
        audio.enumSampleFormat = kSampleFormatS16;
    }
    if (m_pDecoder->SetOutputFormat(bVideo ? &picture : nullptr, bAudio ? &audio : nullptr,
                                    m_param.iAspectMode) < 0)
        return QB_FAIL;
    if (bVideo) m_picture = picture;

    m_nOutChannels = bAudio ? audio.nChannels : 2;
    if (m_pPresenter->OpenAudio(bAudio, m_nOutChannels, kOutputRate) != 0)
        return QB_AUDIO_OPEN_FAILED;
    m_bVideoEnabled.store(bVideo);
    m_bAudioEnabled.store(bAudio);
    m_pPresenter->SetFrameCallback(&CFilePlayerImpl::OnFrame, this);

    m_decodeThread.bQuit.store(false);
    m_decodeThread.bRunning.store(false);
    m_bPassFinished.store(false);
    if (!m_decodeThread.thread.Create(&CFilePlayerImpl::DecodeThreadProc, this, 0, 1048576))
        return QB_FAIL;
    m_bThreadStarted = true;
    return QB_OK;
}

void CFilePlayerImpl::CloseStreams() {
    // The decode thread ends first, then the presenter, so nothing hands a
    // buffer around while the pools are cleared and the decoder is closed.
    if (m_bThreadStarted) {
        StopPasses();
        {
            std::lock_guard<std::mutex> lock(m_passMutex);
            m_decodeThread.bQuit.store(true);
        }
        m_passWake.notify_all();
        m_decodeThread.thread.Lock(-1);
        m_bThreadStarted = false;
    }
    if (m_pPresenter) {
        m_pPresenter->Stop(false, nullptr);
        m_pPresenter->Close();
    }
    m_iStatus.store(kStopped);
    DropPendingAudio();
    m_surfacePool.Reset();
    m_samplePool.Reset();
    if (m_pDecoder) m_pDecoder->Close();
    m_info = SMediaFileInfoEx();
    m_bOpen = false;
}

int CFilePlayerImpl::Release() {
    MediaDiagnostic("CFilePlayerImpl::Release!\n");
    CloseStreams();
    return QB_OK;
}

// ---- description and stream choice ----

double CFilePlayerImpl::GetDuration() {
    if (!m_bOpen) return 0.0;
    SMediaFileInfo info;
    m_pDecoder->GetMediaFileInfo(&info);
    return info.dbDuration;
}

int CFilePlayerImpl::GetVideoStreamCount() {
    return static_cast<int>(m_info.vecVideoStreams.size());
}
int CFilePlayerImpl::GetAudioStreamCount() {
    return static_cast<int>(m_info.vecAudioStreams.size());
}
int CFilePlayerImpl::GetSubtitleStreamCount() {
    return static_cast<int>(m_info.vecSubtitleStreams.size());
}

template <class F>
int CFilePlayerImpl::WithDecodingHeld(F fn) {
    // The decoder is not shared with the decode thread: its passes rest while
    // the host changes the decoder, and go on afterwards.
    if (!m_pDecoder) return QB_FAIL;
    const bool bWasRunning = m_bThreadStarted && m_decodeThread.bRunning.load();
    if (bWasRunning) StopPasses();
    int iResult = fn();
    if (bWasRunning) StartPasses();
    return iResult;
}

int CFilePlayerImpl::SetVideoStream(int iPos) {
    return WithDecodingHeld([&] { return m_pDecoder->SetVideoStream(iPos); });
}

int CFilePlayerImpl::SetAudioStream(int iPos) {
    return WithDecodingHeld([&] { return m_pDecoder->SetAudioStream(iPos); });
}

int CFilePlayerImpl::SetSubtitleStream(int iPos, const char* szPath) {
    return WithDecodingHeld([&] { return m_pDecoder->SetSubtitleStream(iPos, szPath); });
}

int CFilePlayerImpl::SetSubtitleCodePage(const char* szCodePage) {
    return WithDecodingHeld([&] { return m_pDecoder->SetSubtitleCodePage(szCodePage); });
}

int CFilePlayerImpl::SetSubtitleFont(const SSubtitleFont& font) {
    return WithDecodingHeld([&] { return m_pDecoder->SetSubtitleFont(font); });
}

int CFilePlayerImpl::GetStatus() { return m_iStatus.load(); }

// ---- presenter pass-throughs ----

int CFilePlayerImpl::SetVideoWindow(void* hWindow, int iWidth, int iHeight) {
    return m_pPresenter ? m_pPresenter->SetVideoWindow(hWindow, iWidth, iHeight) : QB_FAIL;
}

int CFilePlayerImpl::ResizeVideoWindow(int iWidth, int iHeight) {
    return m_pPresenter ? m_pPresenter->ResizeVideoWindow(iWidth, iHeight) : QB_FAIL;
}

int CFilePlayerImpl::ClearVideoWindow() {
    return m_pPresenter ? m_pPresenter->ClearVideoWindow() : QB_FAIL;
}

int CFilePlayerImpl::SetVolume(double dbVolume) {
    return m_pPresenter ? m_pPresenter->SetVolume(dbVolume) : QB_FAIL;
}

int CFilePlayerImpl::SetEventCallback(FilePlayerEventCallback pfnCallback, void* pUser) {
    CXAutoLock lock(m_csEvent);
    m_pfnEvent = pfnCallback;
    m_pEventUser = pUser;
    return QB_OK;
}

double CFilePlayerImpl::GetAudioClock() { return m_pPresenter ? m_pPresenter->GetPos() : 0.0; }

double CFilePlayerImpl::GetPos() {
    if (m_bVideoEnabled.load()) return m_dbCurrentTime.load();
    return GetAudioClock();
}

bool CFilePlayerImpl::IsBufferEmpty() {
    if (!m_pPresenter) return false;
    uint64_t ulVideo = 0, ulAudio = 0;
    m_pPresenter->GetQueueSizes(&ulVideo, &ulAudio);
    // Frames still waiting for the clock are not played out yet either.
    if (m_bVideoEnabled.load() && ulVideo != 0) return false;
    return ulAudio == 0 && !m_decodeThread.bRunning.load();
}

// ---- playback control ----

// The passes are started and stopped under one lock with the thread's own
// "in a pass" mark: a stop right after a start either finds the pass running
// and waits for its end, or finds the thread still resting and it never starts.
void CFilePlayerImpl::StartPasses() {
    {
        std::lock_guard<std::mutex> lock(m_passMutex);
        m_decodeThread.bRunning.store(true);
    }
    m_passWake.notify_all();
}

void CFilePlayerImpl::StopPasses() {
    std::unique_lock<std::mutex> lock(m_passMutex);
    m_decodeThread.bRunning.store(false);
    m_passWake.wait(lock, [&] { return !m_bInPass; });
}

int CFilePlayerImpl::Play() {
    if (!m_bOpen) return QB_FAIL;
    if (m_iStatus.load() == kPlaying) return QB_OK;
    // The presenter plays first: pushes made while it is stopped are refused.
    m_pPresenter->Play();
    PushPendingAudio();
    StartPasses();
    m_iStatus.store(kPlaying);
    return QB_OK;
}

int CFilePlayerImpl::Pause() {
    if (m_iStatus.load() != kPlaying) return QB_OK;
    StopPasses();
    m_pPresenter->Pause();
    m_iStatus.store(kPaused);
    return QB_OK;
}

int CFilePlayerImpl::Stop(bool bDrain) {
    if (m_iStatus.load() == kStopped) return QB_OK;
    // Decoding rests before the presenter lets go of its queues: nothing is
    // read only to be refused, and the decoder stands right after the last
    // buffer pushed.
    StopPasses();
    m_pPresenter->Stop(bDrain, nullptr);
    m_iStatus.store(kStopped);
    return QB_OK;
}

int CFilePlayerImpl::Seek(double dbSeconds) {
    if (!m_bOpen) return QB_FAIL;
    const int iStatus = m_iStatus.load();
    Stop(false);
    DropPendingAudio();

    m_iSeekGeneration.fetch_add(1);
    m_bPassFinished.store(false);
    const int iResult = m_pDecoder->Seek(dbSeconds);
    MediaDiagnostic("FilePlay Seek. Pos:%f\n", dbSeconds);
    if (m_bVideoEnabled.load()) SeekPicture(dbSeconds);
    m_pPresenter->SetPos(dbSeconds);
    if (iStatus == kPlaying) Play();
    m_iStatus.store(iStatus);
    return iResult;
}

void CFilePlayerImpl::SeekPicture(double dbSeconds) {
    CVideoSurface* pSurface = nullptr;
    if (m_surfacePool.GetItem(&pSurface, true, kSeekTakeWaitMs) != 0 || !pSurface) {
        MediaDiagnostic("FilePlay After Seek. Pos:%f\n", GetPos());
        return;
    }
    void* pVideoData = CopyDescription(pSurface).pData;

    // The audio read on the way is kept for playing, not passed over.
    const bool bAudio = m_bAudioEnabled.load();
    CAudioSamples* pSamples = nullptr;
    if (bAudio) m_samplePool.GetItem(&pSamples, false);

    // Reads until a picture no more than one frame before the position.
    const bool bHaveRate = m_info.iStandardRate > 0 && m_info.iStandardScale > 0;
    const double dbEarliest =
        bHaveRate ? dbSeconds - static_cast<double>(m_info.iStandardScale) / m_info.iStandardRate
                  : 0.0;
    SFrameInfo last;
    ResetFrameInfo(&last);
    bool bHavePicture = false;
    for (;;) {
        SFrameInfo info;
        ResetFrameInfo(&info);
        void* pAudioData = pSamples ? CopyDescription(pSamples).pData : nullptr;
        if (m_pDecoder->ReadFrame(pVideoData, pAudioData, &info) < 0) break;
        if (info.iType == 2 && pSamples) {
            WriteSamplesDescription(pSamples, info);
            pSamples->SignalWriteCompletion();
            m_pendingAudio.push_back(pSamples);
            pSamples = nullptr;
            m_samplePool.GetItem(&pSamples, false);
            continue;
        }
        if (info.iType != 1) continue;
        last = info;
        bHavePicture = true;
        if (!bHaveRate || info.dbTime >= dbEarliest) break;
    }
    if (pSamples) GiveBackUnwritten(pSamples);

    MediaDiagnostic("FilePlay After Seek. Pos:%f\n", last.dbTime);
    if (!bHavePicture) {
        // Nothing to show: the current frame stays as it is.
        GiveBackUnwritten(pSurface);
        return;
    }
    WriteSurfaceDescription(pSurface, last);
    pSurface->SignalWriteCompletion();
    MakeCurrent(pSurface);
    m_pPresenter->ShowSurface(pSurface);
    GiveBack(pSurface);
}

void CFilePlayerImpl::PushPendingAudio() {
    while (!m_pendingAudio.empty()) {
        CAudioSamples* pSamples = m_pendingAudio.front();
        m_pendingAudio.pop_front();
        m_pPresenter->PushAudioSamples(pSamples, 0.0);
        GiveBack(pSamples);
    }
}

void CFilePlayerImpl::DropPendingAudio() {
    while (!m_pendingAudio.empty()) {
        GiveBack(m_pendingAudio.front());
        m_pendingAudio.pop_front();
    }
}

// ---- current frame ----

void CFilePlayerImpl::OnFrame(CVideoSurface* pSurface, void* pUser) {
    auto* self = static_cast<CFilePlayerImpl*>(pUser);
    // A frame decoded before the last seek that the presenter had already
    // taken off its queue is not shown over the sought one.
    if (pSurface->GetTag() != self->m_iSeekGeneration.load()) return;
    self->MakeCurrent(pSurface);
}

void CFilePlayerImpl::MakeCurrent(CVideoSurface* pSurface) {
    const SSurfaceDescription desc = CopyDescription(pSurface);
    // The caller holds a read, so the player's own can be added.
    pSurface->IncrementReadCount();
    pSurface->AddRef();
    CVideoSurface* pPrevious;
    {
        CXAutoLock lock(m_csFrame);
        pPrevious = m_pCurrentFrame;
        m_pCurrentFrame = pSurface;
        m_dbCurrentTime.store(desc.dbTime);
    }
    if (pPrevious) GiveBack(pPrevious);
}

void CFilePlayerImpl::DropCurrentFrame() {
    CVideoSurface* pFrame;
    {
        CXAutoLock lock(m_csFrame);
        pFrame = m_pCurrentFrame;
        m_pCurrentFrame = nullptr;
        m_dbCurrentTime.store(0.0);
    }
    if (pFrame) GiveBack(pFrame);
}

void* CFilePlayerImpl::LockCurrentFrame(SVideoFormat* pFormat, double* pdbTime) {
    m_csFrame.Lock(-1);
    if (!m_pCurrentFrame) {
        m_csFrame.Unlock();
        return nullptr;
    }
    const SSurfaceDescription desc = CopyDescription(m_pCurrentFrame);
    if (pFormat) {
        pFormat->iWidth = desc.iWidth;
        pFormat->iHeight = desc.iHeight;
        pFormat->iLineSize[0] = desc.iLineSize;
        pFormat->enumColorFormat = desc.enumColorFormat;
    }
    if (pdbTime) *pdbTime = desc.dbTime;
    return desc.pData;
}

void CFilePlayerImpl::UnlockCurrentFrame() { m_csFrame.Unlock(); }

// ---- decode thread ----

long CFilePlayerImpl::DecodeThreadProc(void* pArg) {
    static_cast<CFilePlayerImpl*>(pArg)->DecodeLoop();
    return 0;
}

void CFilePlayerImpl::DecodeLoop() {
    XLoopThreadHandle& t = m_decodeThread;
    std::unique_lock<std::mutex> lock(m_passMutex);
    for (;;) {
        m_passWake.wait(lock, [&] { return t.bQuit.load() || t.bRunning.load(); });
        if (t.bQuit.load()) return;
        m_bInPass = true;
        lock.unlock();
        DecodePass();
        lock.lock();
        m_bInPass = false;
        m_passWake.notify_all();
    }
}

void CFilePlayerImpl::WriteSurfaceDescription(CVideoSurface* pSurface, const SFrameInfo& info) {
    SSurfaceDescription desc = CopyDescription(pSurface);
    desc.dbTime = info.dbTime;
    desc.iWidth = info.sVideo.iWidth;
    desc.iHeight = info.sVideo.iHeight;
    desc.iLineSize = info.sVideo.iLineSize[0];
    desc.enumColorFormat = info.sVideo.enumColorFormat;
    pSurface->SetDescription(&desc);
}

void CFilePlayerImpl::WriteSamplesDescription(CAudioSamples* pSamples, const SFrameInfo& info) {
    SSamplesDescription desc = CopyDescription(pSamples);
    const int nChannels = info.sAudio.nChannels;
    desc.dbTime = info.dbTime;
    desc.nSamples = info.sAudio.nSamples;
    desc.sWaveFormatEx.nChannels = static_cast<uint16_t>(nChannels);
    desc.sWaveFormatEx.nSamplesPerSec = static_cast<uint32_t>(info.sAudio.nSamplesPerSec);
    // The samples are signed 16-bit, interleaved.
    desc.sWaveFormatEx.wBitsPerSample = 16;
    desc.sWaveFormatEx.nBlockAlign = static_cast<uint16_t>(nChannels * 2);
    desc.sWaveFormatEx.nAvgBytesPerSec =
        static_cast<uint32_t>(info.sAudio.nSamplesPerSec * nChannels * 2);
    pSamples->SetDescription(&desc);
}

void CFilePlayerImpl::ReportEvent(int iCode) {
    FilePlayerEventCallback pfn;
    void* pUser;
    {
        CXAutoLock lock(m_csEvent);
        pfn = m_pfnEvent;
        pUser = m_pEventUser;
    }
    if (pfn) pfn(iCode, 0, pUser);
}

bool CFilePlayerImpl::TakeSurface(CVideoSurface** ppSurface) {
    for (;;) {
        int r = m_surfacePool.GetItem(ppSurface, true, kTakeWaitMs);
        if (r == 0) return true;
        if (r != QB_WAIT_TIMEOUT || !m_decodeThread.bRunning.load()) return false;
        KeepClockMoving();
    }
}

bool CFilePlayerImpl::TakeSamples(CAudioSamples** ppSamples) {
    for (;;) {
        int r = m_samplePool.GetItem(ppSamples, true, kTakeWaitMs);
        if (r == 0) return true;
        if (r != QB_WAIT_TIMEOUT || !m_decodeThread.bRunning.load()) return false;
    }
}

// The presenter's audio queue is empty while it still holds frames the
// clock has not reached: every surface is queued and the file's video runs
// far ahead of its audio, or the audio has ended before the video. The clock
// would wait for audio that cannot come, so it moves on in real time and the
// queued frames are released at their pace.
void CFilePlayerImpl::KeepClockMoving() {
    if (!m_bAudioEnabled.load()) return;  // the silent clock moves by itself
    uint64_t ulAudio = 0;
    m_pPresenter->GetQueueSizes(nullptr, &ulAudio);
    const auto now = std::chrono::steady_clock::now();
    if (ulAudio != 0) {
        m_bStarved = false;
        return;
    }
    if (!m_bStarved) {
        m_bStarved = true;
        m_lastClockStep = now;
        return;
    }
    double dbStep = std::chrono::duration<double>(now - m_lastClockStep).count();
    m_lastClockStep = now;
    m_pPresenter->SetPos(m_pPresenter->GetPos() + std::min(dbStep, kMaxClockStep));
}

// After the last read: the frames still queued are shown before the pass ends.
void CFilePlayerImpl::PlayOutQueuedFrames() {
    if (!m_bVideoEnabled.load() || !m_bAudioEnabled.load()) return;
    while (m_decodeThread.bRunning.load()) {
        uint64_t ulVideo = 0;
        m_pPresenter->GetQueueSizes(&ulVideo, nullptr);
        if (ulVideo == 0) return;
        KeepClockMoving();
        std::this_thread::sleep_for(std::chrono::milliseconds(kTakeWaitMs));
    }
}

void CFilePlayerImpl::DecodePass() {
    const bool bVideo = m_bVideoEnabled.load();
    const bool bAudio = m_bAudioEnabled.load();
    CVideoSurface* pSurface = nullptr;
    CAudioSamples* pSamples = nullptr;
    void* pVideoData = nullptr;
    void* pAudioData = nullptr;
    int iEvent = 0;
    m_bStarved = false;

    if (m_bPassFinished.load()) {
        // The decoder has ended: only what is queued is left to play. The
        // end is reported once; a seek starts decoding again.
        PlayOutQueuedFrames();
        m_decodeThread.bRunning.store(false);
        return;
    }
    while (m_decodeThread.bRunning.load()) {
        if (bVideo && !pSurface) {
            if (!TakeSurface(&pSurface)) break;
            pVideoData = CopyDescription(pSurface).pData;
        }
        if (bAudio && !pSamples) {
            if (!TakeSamples(&pSamples)) break;
            pAudioData = CopyDescription(pSamples).pData;
        }

        SFrameInfo info;
        ResetFrameInfo(&info);
        int r = m_pDecoder->ReadFrame(pSurface ? pVideoData : nullptr,
                                      pSamples ? pAudioData : nullptr, &info);
        if (r < 0) {
            iEvent = r == QB_E_END_OF_STREAM ? FILEPLAYER_EVENT_END_OF_STREAM
                                             : FILEPLAYER_EVENT_READ_ERROR;
            break;
        }
        if (info.iType == 1 && pSurface) {
            WriteSurfaceDescription(pSurface, info);
            pSurface->SetTag(m_iSeekGeneration.load());
            pSurface->SignalWriteCompletion();
            m_pPresenter->PushVideoSurface(pSurface);
            GiveBack(pSurface);
            pSurface = nullptr;
        } else if (info.iType == 2 && pSamples) {
            WriteSamplesDescription(pSamples, info);
            pSamples->SignalWriteCompletion();
            m_pPresenter->PushAudioSamples(pSamples, 0.0);
            GiveBack(pSamples);
            pSamples = nullptr;
        }
    }
    if (pSurface) GiveBackUnwritten(pSurface);
    if (pSamples) GiveBackUnwritten(pSamples);
    if (iEvent != 0) {
        // The host learns why decoding ended; what is queued still plays,
        // then the thread rests.
        ReportEvent(iEvent);
        PlayOutQueuedFrames();
        m_bPassFinished.store(true);
        m_decodeThread.bRunning.store(false);
    }
}

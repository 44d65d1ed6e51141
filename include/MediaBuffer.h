// Reference-counted media buffers: one picture (CVideoSurface) or one block
// of audio samples (CAudioSamples), with read and write counts whose
// completion events tell a reader when the content is complete and a pool
// when every reader has let go.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "XSyncObject.h"

class CXRefPoolManager;

// Base of every pooled object. The last release deletes the object; a
// release that leaves only the pool's own reference hands it back to its pool.
class CXRefObject {
public:
    CXRefObject() = default;
    virtual ~CXRefObject() = default;
    CXRefObject(const CXRefObject&) = delete;
    CXRefObject& operator=(const CXRefObject&) = delete;

    virtual int64_t AddRef();
    virtual int64_t Release();
    virtual int64_t SetRef(int64_t lRef);  // returns the old count
    virtual int64_t GetRef();
    virtual int64_t SetTag(int iTag);
    virtual int64_t GetTag();

    void SetManager(CXRefPoolManager* pManager) { m_pManager.store(pManager); }
    CXRefPoolManager* GetManager() const { return m_pManager.load(); }

protected:
    std::atomic<int64_t> m_lRef{0};
    int64_t m_llTag = 0;
    std::atomic<CXRefPoolManager*> m_pManager{nullptr};

    friend class CXRefPoolManager;
};

// Read and write counting. Both completion events are manual-reset and
// signalled exactly when no read (write) is outstanding.
class CAVContent : public CXRefObject {
public:
    CAVContent();
    ~CAVContent() override;

    int IncrementReadCount();
    int IncrementWriteCount();
    int SignalReadCompletion();
    int SignalWriteCompletion();
    // Prepares a buffer for hand-out: requires no outstanding read or write
    // and resets both events.
    int Flush();

    int GetReadCount(uint64_t* pulCount);
    int GetWriteCount(uint64_t* pulCount);
    int GetReadCompletionEvent(XHANDLE* phEvent);
    int GetWriteCompletionEvent(XHANDLE* phEvent);
    // 0 when the event is signalled within the timeout (ms, -1 without limit), -1 otherwise.
    int WaitForReadCompletion(int iTimeoutMs);
    int WaitForWriteCompletion(int iTimeoutMs);

protected:
    std::atomic<uint64_t> m_ulReadCount{0};
    std::atomic<uint64_t> m_ulWriteCount{0};
    XHANDLE m_hReadCompletionEvent;
    XHANDLE m_hWriteCompletionEvent;
};

// Page-aligned, zero-filled memory of the buffers. The 32-bit word before the
// returned pointer holds the distance back to the start of the allocation.
uint8_t* AllocAlignedBuffer(size_t size);
void FreeAlignedBuffer(uint8_t* pBuffer);

// What a picture buffer and an audio buffer share: a format, a description
// guarded by its own lock, a place in the play list and the owned memory.
// TDerived gives the kind's name, its empty description and its buffer size.
template <typename TDerived, typename TFormat, typename TDescription>
class CMediaBuffer : public CAVContent {
public:
    ~CMediaBuffer() override;

    int SetDescription(const TDescription* pDesc);
    // Takes the description lock and keeps it until UnlockDescription.
    int LockDescription(TDescription* pDesc);
    int UnlockDescription();
    int SetPosInPlayList(uint32_t dwPos);
    int GetPosInPlayList(uint32_t* pdwPos);
    // Bytes of the owned buffer (0 when there is none).
    size_t GetBufferSize() const { return m_nBufferSize; }

protected:
    // *piResult is 0, or -1 when the buffer could not be allocated.
    CMediaBuffer(const TFormat& format, int* piResult);
    int GetFormat(TFormat* pFormat);
    // Only while a write is in progress: a new format and a new buffer.
    int ChangeFormat(const TFormat* pFormat);

    TFormat m_sFormat;
    TDescription m_sDesc{};
    uint8_t* m_pBuffer = nullptr;
    size_t m_nBufferSize = 0;
    uint32_t m_dwPosInPlayList = 0xFFFFFFFFu;
    CXCriticalSection m_csDesc;

private:
    int AllocBuffer();
};

struct SSurfaceFormat {
    int iWidth;
    int iHeight;
    int iTotalLineSize;  // bytes per row summed over all planes
    int enumColorFormat;
};

struct SSurfaceDescription {
    int iWidth;
    int iHeight;
    int enumColorFormat;
    double dbTime;
    int iLineSize;  // bytes per row of the first plane
    uint8_t* pData;
};

class CVideoSurface : public CMediaBuffer<CVideoSurface, SSurfaceFormat, SSurfaceDescription> {
public:
    CVideoSurface(const SSurfaceFormat* pFormat, int* piResult);

    int GetSurfaceFormat(SSurfaceFormat* pFormat) { return GetFormat(pFormat); }
    int ChangeSurfaceDescription(const SSurfaceFormat* pFormat) { return ChangeFormat(pFormat); }

private:
    friend class CMediaBuffer<CVideoSurface, SSurfaceFormat, SSurfaceDescription>;
    static constexpr const char* kKindName = "VideoSurface";
    static SSurfaceDescription EmptyDescription(const SSurfaceFormat& format);
    static size_t BufferSize(const SSurfaceFormat& format);
};

#pragma pack(push, 2)
struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;  // bytes per sample frame
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
#pragma pack(pop)

struct SSamplesFormat {
    WAVEFORMATEX sWaveFormatEx;
    int nSamples;  // sample frames the buffer is made for
};

struct SSamplesDescription {
    WAVEFORMATEX sWaveFormatEx;
    int nSamples;  // sample frames held now
    double dbTime;
    uint8_t* pData;  // interleaved
};

class CAudioSamples : public CMediaBuffer<CAudioSamples, SSamplesFormat, SSamplesDescription> {
public:
    CAudioSamples(const SSamplesFormat* pFormat, int* piResult);

    int GetSamplesFormat(SSamplesFormat* pFormat) { return GetFormat(pFormat); }
    int ChangeSamplesDescription(const SSamplesFormat* pFormat) { return ChangeFormat(pFormat); }
    // Zero-fills the buffer and sets the description's nSamples to 0.
    int ClearSamples();

private:
    friend class CMediaBuffer<CAudioSamples, SSamplesFormat, SSamplesDescription>;
    static constexpr const char* kKindName = "AudioSamples";
    static SSamplesDescription EmptyDescription(const SSamplesFormat& format);
    static size_t BufferSize(const SSamplesFormat& format);
};

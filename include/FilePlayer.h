// The file player: plays one media file for a host. A decode thread fills
// pooled buffers through a file decoder and hands them to the presenter,
// which plays the audio and releases each frame when the audio clock reaches
// it; the released frame becomes the current frame the host locks and draws.
#pragma once

#include "FileDecoder.h"
#include "IFOInfo.h"
#include "MediaFormat.h"

// Event codes passed to the event callback.
constexpr int FILEPLAYER_EVENT_END_OF_STREAM = 1;
constexpr int FILEPLAYER_EVENT_READ_ERROR = 9;

// Called on the player's decode thread, not on the host's thread: hosts hand
// the event over to their own thread. The second argument is always 0.
typedef void (*FilePlayerEventCallback)(int iCode, int iParam, void* pUser);

class CFilePlayer {
public:
    virtual ~CFilePlayer() {}

    // 0; -1 the decoder failed to open the file; -2 the audio output failed to open.
    virtual int Open(const char* szPath, const IFOInfo* pTitleOptions) = 0;
    // Seconds, from a fresh description of the file.
    virtual double GetDuration() = 0;
    virtual int GetVideoStreamCount() = 0;
    virtual int GetAudioStreamCount() = 0;
    virtual int GetSubtitleStreamCount() = 0;
    virtual int SetVideoStream(int iPos) = 0;
    virtual int SetAudioStream(int iPos) = 0;
    virtual int SetSubtitleStream(int iPos, const char* szPath) = 0;
    virtual int SetSubtitleCodePage(const char* szCodePage) = 0;
    virtual int SetSubtitleFont(const SSubtitleFont& font) = 0;
    // 0 playing, 1 paused, 2 stopped.
    virtual int GetStatus() = 0;
    // Stops decoding and presenting and closes the file. Safe to call twice.
    virtual int Release() = 0;
    virtual int SetVideoWindow(void* hWindow, int iWidth, int iHeight) = 0;
    virtual int ResizeVideoWindow(int iWidth, int iHeight) = 0;
    virtual int ClearVideoWindow() = 0;
    virtual int SetEventCallback(FilePlayerEventCallback pfnCallback, void* pUser) = 0;
    // Makes the frame shown at that time current; the decoder's Seek result.
    virtual int Seek(double dbSeconds) = 0;
    // Seconds: the current frame's time with video, the audio clock without.
    virtual double GetPos() = 0;
    // True once the decode thread stopped filling and what it queued has played
    // out: the audio blocks, and the frames still waiting for the clock.
    virtual bool IsBufferEmpty() = 0;
    // dB.
    virtual int SetVolume(double dbVolume) = 0;
    // The current frame's pixels, valid until UnlockCurrentFrame; null (and
    // no lock taken) when there is no current frame. Fills the width, height,
    // first line size and colour format of *pFormat and the frame's time.
    virtual void* LockCurrentFrame(SVideoFormat* pFormat, double* pdbTime) = 0;
    virtual void UnlockCurrentFrame() = 0;
    virtual int Play() = 0;
    virtual int Stop(bool bDrain) = 0;
    virtual int Pause() = 0;
};

// A new player built from the record, or null while the media library is not
// initialised. Delete it through the virtual destructor after Release.
CFilePlayer* CreateFilePlayer(const SFilePlayerParam* pParam);

// Owner of a player: releases it, then deletes it.
struct FilePlayerReleaser {
    void operator()(CFilePlayer* p) const {
        p->Release();
        delete p;
    }
};
using FilePlayerPtr = std::unique_ptr<CFilePlayer, FilePlayerReleaser>;

// Audio/video presenter: queues decoded audio blocks and video surfaces,
// plays the audio through SDL in 40 ms blocks, keeps the audio clock from
// the blocks it plays and hands each frame on once that clock reaches it.
#pragma once

#include <cstdint>

#include "MediaBuffer.h"

// Called on the presenter's video thread, with no presenter lock held, for
// every frame whose time the audio clock has reached. The presenter gives its
// own read and reference back after the call: a host that keeps the surface
// takes a read and a reference of its own (IncrementReadCount, AddRef).
typedef void (*VAPlayerFrameCallback)(CVideoSurface* pSurface, void* pUser);

class CVAPlayer {
public:
    virtual ~CVAPlayer() = default;

    // Opens the SDL audio output (signed 16-bit, rate / 25 frames per
    // callback). With bHasAudio the channel count must be 1, 2, 4 or 6;
    // without, a silent stereo 48 kHz output drives the clock by 40 ms per
    // block. 0, or -1. A second call while open does nothing.
    virtual int OpenAudio(bool bHasAudio, int nChannels, int nSamplesPerSec) = 0;
    // Closes the audio output and ends the video thread (no frame callback
    // runs after it returns), giving back everything queued. Returns 0.
    virtual int Close() = 0;
    // 0, or -1 when audio is not open.
    virtual int Play() = 0;
    // Empties both queues (with bDrain after the queued audio has played,
    // as long as the device keeps playing) and gives back the last played
    // block. Never waits without limit. Stores the clock in *pdbPos if given.
    virtual int Stop(bool bDrain, double* pdbPos) = 0;
    virtual int Pause() = 0;
    virtual int SetPos(double dbSeconds) = 0;
    // Draws the surface in the video window, if one is set.
    virtual int ShowSurface(CVideoSurface* pSurface) = 0;
    // The audio clock, seconds.
    virtual double GetPos() = 0;
    virtual int GetQueueSizes(uint64_t* pulVideo, uint64_t* pulAudio) = 0;
    // Master volume in dB, added to every block's own volume.
    virtual int SetVolume(double dbVolume) = 0;
    // Draws the released frames (as YUY2 pictures) into a host window: a
    // native window handle for SDL_CreateWindowFrom, or the id of a window
    // SDL created in this process. 0, or -1.
    virtual int SetVideoWindow(void* hWindow, int iWidth, int iHeight) = 0;
    virtual int ResizeVideoWindow(int iWidth, int iHeight) = 0;
    virtual int ClearVideoWindow() = 0;
    // Stores the callback and starts the video thread. Returns 0.
    virtual int SetFrameCallback(VAPlayerFrameCallback pfnCallback, void* pUser) = 0;
    // Queue a written buffer: the presenter takes a read and a reference of
    // its own. -1 while stopped (nothing taken). Audio pushed to a presenter
    // without audio is not queued (0).
    virtual int PushVideoSurface(CVideoSurface* pSurface) = 0;
    virtual int PushAudioSamples(CAudioSamples* pSamples, double dbVolume) = 0;
    // Levels of the last played block into 129 ints (AudioApi.h).
    virtual int GetVUMeter(int* piLevels) = 0;
};

// A new presenter, or null while the media library is not initialised.
// Delete it through the virtual destructor.
CVAPlayer* CreateVAPlayer();

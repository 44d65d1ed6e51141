// Helpers of the playback engine's tests: buffers taken from pools and
// written like the decode thread writes them, and the SDL disk audio output.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "BufferPool.h"
#include "Fixtures.h"
#include "MediaBuffer.h"

namespace enginetest {

// Points SDL at its headless drivers (disk audio, dummy video) for the
// whole test process.
void UseHeadlessSdl();

// A fresh folder under the temporary directory, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Sets SDL_DISKAUDIOFILE (and the delay between callbacks, in ms) for the
// next audio device that is opened.
void SetDiskAudio(const std::string& path, int iDelayMs);
using fixtures::ReadSamples;

// 16-bit stereo 48 kHz, the way the file player fills its sample pool.
SSamplesFormat PlayerSamplesFormat();
SSamplesFormat SamplesFormat(int nChannels, int nBits, int nFrames, int nRate = 48000);

// A written audio block from the pool: the caller holds one read and one
// reference (GiveBack when done). fill(frame, channel) gives each sample.
CAudioSamples* WriteBlock(CAudioSamplesManager& pool, double dbTime, int nFrames, int nChannels,
                          int nBits, const std::function<int64_t(int, int)>& fill,
                          int nRate = 48000);
// Left channel = id + 1, right channel = frame + 1: never silent, and every
// frame names its block.
CAudioSamples* WriteTaggedBlock(CAudioSamplesManager& pool, int iId, double dbTime,
                                int nFrames = 1920);

// A written YUYV surface whose every pixel is (y, u, v).
CVideoSurface* WriteSurface(CVideoSurfaceManager& pool, double dbTime, uint8_t y, uint8_t u,
                            uint8_t v);

void GiveBack(CAVContent* pContent);

// A case name usable in test names: every character but letters, digits and
// '+'/'-' becomes '_'.
std::string Identifier(const std::string& name);

// Frames of a stereo stream that are not silent, as (left, right).
std::vector<std::pair<int16_t, int16_t>> AudibleFrames(const std::vector<int16_t>& samples);

}  // namespace enginetest

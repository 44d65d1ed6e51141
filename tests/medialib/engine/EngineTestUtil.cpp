/*
 * Implements the engine test helpers. At static initialisation SDL is switched to headless
 * drivers. TempDir makes and removes a scratch folder. The Write* functions take a buffer from a
 * pool, fill its data and description, and signal write completion as a producer would. Buffers go
 * back to their pool through GiveBack, which ends the caller's read and drops its reference, so
 * each Write* call is matched by one GiveBack. Identifier and AudibleFrames are plain string and
 * sample helpers.
 */
#include "EngineTestUtil.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace enginetest {

// The last argument 1 makes setenv overwrite any value already in the environment, so these
// drivers replace whatever the caller had set.
void UseHeadlessSdl() {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

namespace {
// Before any test runs.
const bool g_bHeadless = (UseHeadlessSdl(), true);
}  // namespace

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so the template is copied into a writable,
    // NUL-terminated buffer.
    std::string tmpl = (std::filesystem::temp_directory_path() / "engine-test-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // If mkdtemp fails, m_path stays empty. The destructor then removes nothing, and File returns
    // paths that start with "/".
    if (mkdtemp(buf.data())) m_path = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

void SetDiskAudio(const std::string& path, int iDelayMs) {
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", std::to_string(iDelayMs).c_str(), 1);
}

SSamplesFormat SamplesFormat(int nChannels, int nBits, int nFrames, int nRate) {
    SSamplesFormat f;
    // Zeroing first leaves every field that is not set below at 0.
    std::memset(&f, 0, sizeof(f));
    f.sWaveFormatEx.nChannels = static_cast<uint16_t>(nChannels);
    f.sWaveFormatEx.nSamplesPerSec = static_cast<uint32_t>(nRate);
    f.sWaveFormatEx.wBitsPerSample = static_cast<uint16_t>(nBits);
    // This is the number of bytes per frame; for example, 2 channels of 16 bits give 4.
    f.sWaveFormatEx.nBlockAlign = static_cast<uint16_t>(nChannels * nBits / 8);
    f.nSamples = nFrames;
    return f;
}

// 1920 frames at the default 48000 Hz last 40 ms.
SSamplesFormat PlayerSamplesFormat() { return SamplesFormat(2, 16, 1920); }

CAudioSamples* WriteBlock(CAudioSamplesManager& pool, double dbTime, int nFrames, int nChannels,
                          int nBits, const std::function<int64_t(int, int)>& fill, int nRate) {
    CAudioSamples* p = nullptr;
    // Waits up to 5000 ms for a free buffer. On failure the expectation records it and the caller
    // gets null.
    EXPECT_EQ(pool.GetItem(&p, true, 5000), 0);
    if (!p) return nullptr;
    SSamplesDescription d;
    // Reading the description supplies d.pData and the other fields; d is then edited and written
    // back with SetDescription.
    p->LockDescription(&d);
    p->UnlockDescription();
    for (int f = 0; f < nFrames; ++f) {
        for (int c = 0; c < nChannels; ++c) {
            int64_t v = fill(f, c);
            // Samples are interleaved, so in stereo the sample of frame 3, channel 1 sits at index
            // 7.
            size_t i = static_cast<size_t>(f) * nChannels + c;
            // Any sample width other than 16 bits is written as 32-bit samples.
            if (nBits == 16)
                reinterpret_cast<int16_t*>(d.pData)[i] = static_cast<int16_t>(v);
            else
                reinterpret_cast<int32_t*>(d.pData)[i] = static_cast<int32_t>(v);
        }
    }
    d.sWaveFormatEx.nChannels = static_cast<uint16_t>(nChannels);
    d.sWaveFormatEx.nSamplesPerSec = static_cast<uint32_t>(nRate);
    d.sWaveFormatEx.wBitsPerSample = static_cast<uint16_t>(nBits);
    d.sWaveFormatEx.nBlockAlign = static_cast<uint16_t>(nChannels * nBits / 8);
    d.nSamples = nFrames;
    d.dbTime = dbTime;
    p->SetDescription(&d);
    // Only after this call are the data and description complete for readers that wait on the
    // write.
    p->SignalWriteCompletion();
    return p;
}

CAudioSamples* WriteTaggedBlock(CAudioSamplesManager& pool, int iId, double dbTime, int nFrames) {
    return WriteBlock(pool, dbTime, nFrames, 2, 16,
                      [iId](int f, int c) { return c == 0 ? iId + 1 : f + 1; });
}

CVideoSurface* WriteSurface(CVideoSurfaceManager& pool, double dbTime, uint8_t y, uint8_t u,
                            uint8_t v) {
    CVideoSurface* p = nullptr;
    EXPECT_EQ(pool.GetItem(&p, true, 5000), 0);
    if (!p) return nullptr;
    SSurfaceDescription d;
    p->LockDescription(&d);
    p->UnlockDescription();
    for (int row = 0; row < d.iHeight; ++row) {
        uint8_t* line = d.pData + static_cast<size_t>(row) * d.iLineSize;
        // YUYV packs two pixels into four bytes (Y0 U Y1 V), so x steps by two and the byte offset
        // is 2 * x. With an odd width the last column is left unchanged.
        for (int x = 0; x + 1 < d.iWidth; x += 2) {
            uint8_t* px = line + 2 * x;
            px[0] = y;
            px[1] = u;
            px[2] = y;
            px[3] = v;
        }
    }
    d.dbTime = dbTime;
    p->SetDescription(&d);
    p->SignalWriteCompletion();
    return p;
}

void GiveBack(CAVContent* pContent) {
    // The read is ended while the caller's reference still keeps the buffer alive.
    pContent->SignalReadCompletion();
    pContent->Release();
}

std::string Identifier(const std::string& name) {
    std::string out = name;
    for (char& ch : out)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '+' && ch != '-') ch = '_';
    return out;
}

std::vector<std::pair<int16_t, int16_t>> AudibleFrames(const std::vector<int16_t>& samples) {
    std::vector<std::pair<int16_t, int16_t>> frames;
    // Samples are read in (left, right) pairs and a trailing odd sample is ignored. A frame is
    // dropped only when both channels are zero.
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
        if (samples[i] != 0 || samples[i + 1] != 0) frames.emplace_back(samples[i], samples[i + 1]);
    return frames;
}

}  // namespace enginetest

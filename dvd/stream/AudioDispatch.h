// Audio and subpicture dispatch of the demultiplexed program stream: which
// payloads go to which decoder, the per-track started state, the LPCM and
// DTS paths with their delay rule, the AC-3 save mode, and the track labels
// of the scan mode.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AudioSync.h"
#include "StreamInterfaces.h"
#include "audio/DtsDecoder.h"
#include "nav/TitleInfo.h"

namespace dvd {

// Codings noted per stream index.
enum class Coding : int { kNone = 0, kAc3 = 1, kMpeg = 3, kLpcm = 5, kDts = 6 };

struct DispatchOptions {
    int audioTrack = 0;        // 0 to 7
    int subpictureTrack = -1;  // 0 to 31, negative none
    // IFO coding + 1: only that coding's packets on the track number are
    // decoded (7 DTS); 0 accepts any coding.
    int codingCode = 0;
    bool saveAc3 = false;  // write the chosen AC-3 track to ac3SavePath instead of decoding
    std::string ac3SavePath;
    bool scanMode = false;  // label the tracks met in scanTitle, decode nothing
    DVDTitleInfo* scanTitle = nullptr;
    // Describes an MPEG audio payload for its scan label ("" when it cannot).
    std::function<std::string(const uint8_t*, size_t)> describeMpegAudio;
};

class AudioDispatch {
public:
    AudioDispatch();
    void SetOptions(DispatchOptions options) { m_options = std::move(options); }
    const DispatchOptions& Options() const { return m_options; }
    void SetConsumers(PayloadConsumer* ac3, PayloadConsumer* mpegAudio, PayloadConsumer* subpicture,
                      PcmSink* pcm);
    // Clears the per-track state (open and seek).
    void Reset();

    // One private-stream-1 packet: sub-stream id and the bytes after it.
    // firstVideoPtsMs is the first video time seen while audio was off.
    void PrivateStream1(int sub, const uint8_t* data, size_t n, int64_t ptsMs, bool audioEnabled,
                        int64_t audioPtsMs, int64_t firstVideoPtsMs);
    // One MPEG audio packet of stream n (0xC0 + n).
    void MpegAudio(int n, const uint8_t* data, size_t n_bytes, int64_t ptsMs, bool audioEnabled);

    AudioSync& Sync() { return m_sync; }
    int StreamGetSampleRate() const { return m_sampleRate; }
    // The coding last met on a track number among those the coding code
    // accepts (codings of other tracks sharing the number are passed over).
    Coding CodingSeen(int index) const { return m_coding[size_t(index & 7)]; }
    // Reason of the last refused LPCM packet ("" none); each reason is also
    // printed once per open.
    const std::string& LpcmWarning() const { return m_lpcmWarning; }
    const std::string& LastError() const { return m_error; }

private:
    void Ac3(int n, const uint8_t* data, size_t size, int64_t ptsMs, bool audioEnabled);
    void Lpcm(int n, const uint8_t* data, size_t size, bool audioEnabled, int64_t audioPtsMs,
              int64_t firstVideoPtsMs);
    void Dts(int n, const uint8_t* data, size_t size, bool audioEnabled, int64_t audioPtsMs,
             int64_t firstVideoPtsMs);
    // LPCM labels replace what is there; the others keep the first label.
    void Label(int n, const char* format, Coding coding, bool replace = false);
    void Warn(const std::string& text);

    struct FileClose {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    DispatchOptions m_options;
    PayloadConsumer* m_ac3 = nullptr;
    PayloadConsumer* m_mpegAudio = nullptr;
    PayloadConsumer* m_subpicture = nullptr;
    PcmSink* m_pcm = nullptr;
    std::array<bool, 8> m_ac3Started{};
    std::array<bool, 8> m_mpegStarted{};
    std::array<Coding, 8> m_coding{};
    bool m_lpcmStarted = false;
    bool m_dtsStarted = false;
    std::unique_ptr<DtsDecoder> m_dts;
    std::unique_ptr<std::FILE, FileClose> m_saveFile;
    AudioSync m_sync;
    int m_sampleRate = 48000;
    std::vector<int16_t> m_pcmSamples;
    std::vector<uint8_t> m_lpcmJoined;  // header, carried bytes, new data
    std::vector<uint8_t> m_lpcmCarry;   // a partial sample group from the last packet
    int m_lpcmBits = 0;
    int m_lpcmChannels = 0;
    std::vector<std::string> m_warned;
    std::string m_lpcmWarning;
    std::string m_error;
};

}  // namespace dvd

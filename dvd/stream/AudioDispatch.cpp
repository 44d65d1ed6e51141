// Which decoder gets which payload, and the LPCM, DTS and AC-3 save paths.
#include "AudioDispatch.h"

#include <algorithm>
#include <cstring>

#include "MediaDiagnostics.h"
#include "audio/LpcmDecoder.h"

namespace dvd {

AudioDispatch::AudioDispatch() = default;

// Any of the four may be null: each path checks its consumer before use and otherwise drops the
// payload, leaving AC-3 and MPEG tracks unstarted.
void AudioDispatch::SetConsumers(PayloadConsumer* ac3, PayloadConsumer* mpegAudio,
                                 PayloadConsumer* subpicture, PcmSink* pcm) {
    m_ac3 = ac3;
    m_mpegAudio = mpegAudio;
    m_subpicture = subpicture;
    m_pcm = pcm;
}

// Only per-open state is cleared here; m_error, the DTS decoder object, m_sampleRate and the last
// LPCM bits and channels stay as they are until the next start overwrites them. Resetting
// m_saveFile closes any AC-3 save file through FileClose.
void AudioDispatch::Reset() {
    m_ac3Started.fill(false);
    m_mpegStarted.fill(false);
    m_coding.fill(Coding::kNone);
    m_lpcmStarted = m_dtsStarted = false;
    m_lpcmCarry.clear();
    m_saveFile.reset();
    m_sync.Reset();
    m_warned.clear();
    m_lpcmWarning.clear();
}

// m_lpcmWarning always takes the newest text, but each distinct text is printed only once between
// two Reset calls.
void AudioDispatch::Warn(const std::string& text) {
    m_lpcmWarning = text;
    if (std::find(m_warned.begin(), m_warned.end(), text) != m_warned.end()) return;
    m_warned.push_back(text);
    MediaDiagnostic("%s\n", text.c_str());
}

// n must lie in 0..31 for subpictures and 0..7 for audio. With format "[%02d] AC3 audio" and n = 3
// the label is "[03] AC3 audio". iAudioCoding receives the Coding value (AC-3 1, MPEG 3, LPCM 5),
// which MpegScan later lowers by one.
void AudioDispatch::Label(int n, const char* format, Coding coding, bool replace) {
    DVDTitleInfo* t = m_options.scanTitle;
    if (!t || n < 0 || n >= 32) return;
    char text[96];
    std::snprintf(text, sizeof text, format, n);
    if (coding == Coding::kNone) {
        if (t->szSubpictureLabel[size_t(n)].empty()) t->szSubpictureLabel[size_t(n)] = text;
        return;
    }
    if (n >= 8 || (!replace && !t->szAudioLabel[size_t(n)].empty())) return;
    t->szAudioLabel[size_t(n)] = text;
    t->iAudioCoding[size_t(n)] = int(coding);
}

void AudioDispatch::PrivateStream1(int sub, const uint8_t* data, size_t n, int64_t ptsMs,
                                   bool audioEnabled, int64_t audioPtsMs, int64_t firstVideoPtsMs) {
    // Sub-stream ranges: 0x80-0x87 AC-3, 0xA0-0xA7 LPCM, 0x88 plus the chosen track DTS, 0x20-0x3F
    // subpictures. AC-3 and DTS skip the 3 bytes after the sub-stream id, while LPCM receives them
    // because LpcmParseHeader reads them.
    if (sub >= 0x80 && sub <= 0x87) {
        if (n < 3) return;
        Ac3(sub - 0x80, data + 3, n - 3, ptsMs, audioEnabled);
    } else if (sub >= 0xA0 && sub <= 0xA7) {
        if (m_options.scanMode) {
            Label(sub - 0xA0, "[%02d] LPCM audio", Coding::kLpcm, true);
            return;
        }
        if (sub - 0xA0 == m_options.audioTrack)
            Lpcm(sub - 0xA0, data, n, audioEnabled, audioPtsMs, firstVideoPtsMs);
    } else if (sub == 0x88 + m_options.audioTrack && !m_options.scanMode) {
        // DTS is matched only on the chosen track and outside scan mode, so a scan never labels
        // DTS tracks.
        if (n < 3) return;
        Dts(sub - 0x88, data + 3, n - 3, audioEnabled, audioPtsMs, firstVideoPtsMs);
    } else if (sub >= 0x20 && sub <= 0x3F) {
        if (m_options.scanMode) {
            Label(sub - 0x20, "[%02d] subtitle", Coding::kNone);
            return;
        }
        // The sub-stream id is passed along as the stream tag; no started state is kept for
        // subpictures.
        if (m_subpicture && sub - 0x20 == m_options.subpictureTrack)
            m_subpicture->Payload(data, n, ptsMs, sub);
    }
}

// A track starts only once: audio enabled, it is the chosen track, and codingCode is 0 or 1
// (AC-3). After that, every packet of the track is passed on without these checks.
void AudioDispatch::Ac3(int n, const uint8_t* data, size_t size, int64_t ptsMs, bool audioEnabled) {
    if (m_options.scanMode) {
        Label(n, "[%02d] AC3 audio", Coding::kAc3);
        return;
    }
    const int code = m_options.codingCode;
    const bool chosen = n == m_options.audioTrack;
    if (!m_ac3Started[size_t(n)]) {
        if (!audioEnabled || !chosen || (code != 0 && code != 1)) return;
        // With any coding accepted, AC-3 starts only where no other coding came first.
        if (m_coding[size_t(n)] != Coding::kNone && m_coding[size_t(n)] != Coding::kAc3) return;
        // The coding is recorded before the start can still fail, so CodingSeen reports AC-3 even
        // when the save file or consumer is missing.
        m_coding[size_t(n)] = Coding::kAc3;
        if (m_options.saveAc3) {
            // The file starts at the first sync word.
            size_t at = 0;
            while (at + 1 < size && !(data[at] == 0x0B && data[at + 1] == 0x77)) ++at;
            // With no sync word in this packet the track stays unstarted and the next packet is
            // searched again; bytes before the first sync word are never written.
            if (at + 1 >= size) return;
            std::FILE* f = m_options.ac3SavePath.empty()
                               ? nullptr
                               : std::fopen(m_options.ac3SavePath.c_str(), "wb");
            // The track stays unstarted, so each later packet tries to open the file again and
            // sets m_error again.
            if (!f) {
                m_error = "Cannot create the audio output file \"" + m_options.ac3SavePath + "\".";
                return;
            }
            m_saveFile.reset(f);
            if (std::fwrite(data + at, 1, size - at, f) != size - at)
                m_error = "Cannot write the audio output file.";
            // Flushed after every write, so the file on disk grows packet by packet.
            std::fflush(f);
        } else {
            // Without an AC-3 consumer the track is never marked started and the check repeats on
            // each packet.
            if (!m_ac3) return;
            m_ac3->Start(0x80 + n);
            // Unlike the save path, the first payload is passed whole, including any bytes before
            // the sync word.
            m_ac3->Payload(data, size, ptsMs, 0x80 + n);
        }
        m_ac3Started[size_t(n)] = true;
        return;
    }
    if (m_options.saveAc3) {
        if (m_saveFile && std::fwrite(data, 1, size, m_saveFile.get()) != size)
            m_error = "Cannot write the audio output file.";
        if (m_saveFile) std::fflush(m_saveFile.get());
    } else if (m_ac3) {
        m_ac3->Payload(data, size, ptsMs, 0x80 + n);
    }
}

void AudioDispatch::Lpcm(int n, const uint8_t* data, size_t size, bool audioEnabled,
                         int64_t audioPtsMs, int64_t firstVideoPtsMs) {
    // Only the chosen coding counts: tracks of others may share the number.
    const int code = m_options.codingCode;
    // Code 5 is LPCM (IFO coding 4 plus 1). m_lpcmStarted is shared by all LPCM tracks, but only
    // the chosen track reaches this point.
    if (code != 5 && code != 0) return;
    m_coding[size_t(n)] = Coding::kLpcm;
    if (!m_pcm) return;
    if (!m_lpcmStarted) {
        if (!audioEnabled) return;
        m_sampleRate = 48000;
        // 192 bytes per millisecond is 48000 stereo 16-bit frames per second. Audio 40 ms after
        // video gives 7680 bytes, which InsertSilence turns into 1920 silent frames; an earlier
        // audio time leaves a negative delay for dropping.
        m_sync.SetDelay((audioPtsMs - firstVideoPtsMs) * 192);
        m_sync.InsertSilence(*m_pcm, m_sampleRate);
        m_lpcmStarted = true;
    }
    // A packet may end inside a sample group: the rest waits for the next packet.
    LpcmResult h;
    if (!LpcmParseHeader(data, size, &h)) {
        Warn("LPCM decoder: packet too short");
        return;
    }
    if (h.bits == 20) {
        Warn("LPCM Decoder Warning: not support 20bits LPCM");
        return;
    }
    // unit is one sample group: 6 bytes per channel at 24 bits, 2 otherwise. Stereo 24-bit gives
    // 12.
    const size_t unit = size_t(h.channels) * (h.bits == 24 ? 6 : 2);
    // Carried bytes belong to the old layout, so they are discarded when the bits or channels
    // change.
    if (h.bits != m_lpcmBits || h.channels != m_lpcmChannels) m_lpcmCarry.clear();
    m_lpcmBits = h.bits;
    m_lpcmChannels = h.channels;
    m_lpcmJoined.assign(data, data + 6);
    m_lpcmJoined.insert(m_lpcmJoined.end(), m_lpcmCarry.begin(), m_lpcmCarry.end());
    m_lpcmJoined.insert(m_lpcmJoined.end(), data + 6, data + size);
    // Example: 4 carried bytes plus 2010 new bytes make 2014; with unit 12, whole is 2004 and 10
    // bytes carry over to the next packet.
    const size_t whole = (m_lpcmJoined.size() - 6) / unit * unit;
    m_lpcmCarry.assign(m_lpcmJoined.begin() + long(6 + whole), m_lpcmJoined.end());
    m_lpcmJoined.resize(6 + whole);
    if (whole == 0) return;

    const size_t estimate = LpcmStereoBytes(m_lpcmJoined.data(), m_lpcmJoined.size());
    // If the whole packet fits inside the audio still to drop, it is not decoded at all; delay
    // -7680 with estimate 3000 becomes -4680.
    if (int64_t(estimate) < -m_sync.Delay()) {
        m_sync.AddDelay(int64_t(estimate));
        return;
    }
    m_pcmSamples.resize(estimate / 2);
    int rate = m_sampleRate;
    const LpcmResult r =
        LPCMDecode(reinterpret_cast<uint8_t*>(m_pcmSamples.data()), m_pcmSamples.size() * 2,
                   m_lpcmJoined.data(), m_lpcmJoined.size(), &rate);
    m_sampleRate = rate;
    // r.bytes / 4 is the number of stereo 16-bit frames. Append drops the remaining negative delay
    // from the front.
    m_sync.Append(*m_pcm, m_pcmSamples.data(), r.bytes / 4, m_sampleRate);
    // Any negative delay this packet did not cover is forgotten rather than carried to the next
    // packet.
    m_sync.SetDelay(0);
}

void AudioDispatch::Dts(int n, const uint8_t* data, size_t size, bool audioEnabled,
                        int64_t audioPtsMs, int64_t firstVideoPtsMs) {
    const int code = m_options.codingCode;
    // Both 6 and 7 are taken as DTS here, matching Coding::kDts and the codingCode comment in the
    // header.
    if (code != 0 && code != 6 && code != 7) return;
    m_coding[size_t(n)] = Coding::kDts;
    if (!m_pcm) return;
    // Rough output size in bytes; a 2013-byte payload estimates 1342.
    const int64_t estimate = int64_t(size) * 8 / 12;
    if (!m_dtsStarted) {
        if (!audioEnabled) return;
        m_sampleRate = 48000;
        m_sync.SetDelay((audioPtsMs - firstVideoPtsMs) * 192);
        m_sync.InsertSilence(*m_pcm, m_sampleRate);
        // The packet is dropped before any decoder exists. Because the track is still unstarted,
        // the next packet recomputes the delay from its own time, replacing this AddDelay.
        if (estimate < -m_sync.Delay()) {
            m_sync.AddDelay(estimate);
            return;
        }
        m_dts = std::make_unique<DtsDecoder>();
        // On failure the track stays unstarted, so every later packet builds a new decoder and
        // tries again.
        if (!m_dts->Ok()) {
            m_error = "libdca could not be set up.";
            m_dts.reset();
            return;
        }
        m_dtsStarted = true;
        // A negative delay is not applied to the first payload.
        m_sync.SetDelay(0);
    } else if (estimate < -m_sync.Delay()) {
        m_sync.AddDelay(estimate);
        return;
    } else {
        // A payload is either dropped whole or decoded whole; DTS never trims part of one, unlike
        // the LPCM path.
        m_sync.SetDelay(0);
    }
    // Decoded frames go straight to the sink, bypassing Append, and are counted through
    // AddProducedSamples so the delay measurement stays correct.
    m_dts->StreamFeedDTS(data, size, [this](const int16_t* s, size_t frames, int rate) {
        m_sampleRate = rate;
        m_pcm->AppendPcm(s, frames, rate);
        m_sync.AddProducedSamples(int64_t(frames));
    });
}

void AudioDispatch::MpegAudio(int n, const uint8_t* data, size_t size, int64_t ptsMs,
                              bool audioEnabled) {
    if (m_options.scanMode) {
        DVDTitleInfo* t = m_options.scanTitle;
        // In scan mode only the first label of a track is kept. An empty description leaves the
        // slot empty, so a later packet of the same stream can try again.
        if (!t || !t->szAudioLabel[size_t(n)].empty()) return;
        const std::string d = m_options.describeMpegAudio ? m_options.describeMpegAudio(data, size)
                                                          : std::string("MPEG audio");
        if (d.empty()) return;
        char text[160];
        std::snprintf(text, sizeof text, "[%02d] MPA (%s)", n, d.c_str());
        t->szAudioLabel[size_t(n)] = text;
        t->iAudioCoding[size_t(n)] = int(Coding::kMpeg);
        return;
    }
    const int code = m_options.codingCode;
    // Code 3 is MPEG audio (IFO coding 2 plus 1). Once started, payloads flow even when audio is
    // later disabled.
    if (n != m_options.audioTrack || (code != 3 && code != 0)) return;
    m_coding[size_t(n)] = Coding::kMpeg;
    if (!m_mpegAudio) return;
    if (!m_mpegStarted[size_t(n)]) {
        if (!audioEnabled) return;
        m_mpegAudio->Start(0xC0 + n);
        m_mpegStarted[size_t(n)] = true;
    }
    m_mpegAudio->Payload(data, size, ptsMs, 0xC0 + n);
}

}  // namespace dvd

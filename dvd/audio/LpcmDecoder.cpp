// DVD LPCM to 16-bit PCM.
#include "LpcmDecoder.h"

#include <cstring>

namespace dvd {

namespace {

// Sample data starts this many bytes into the payload; a payload of exactly this length carries no
// samples.
constexpr size_t kHeader = 6;
// Indexed by bits 4 and 5 of header byte 4.
constexpr int kRates[4] = {48000, 96000, 44100, 32000};

// Rounds a signed 24-bit value to 16 bits, halves to even, saturating.
int16_t Round24(int32_t v) {
    // The arithmetic shift floors negative values too, so the remainder is always 0..255. For
    // example, 0x000180 gives q 1 and r 128 with q odd, so it rounds up to 2; 0x000080 gives q 0
    // with r 128, so it stays 0.
    int32_t q = v >> 8;
    const int32_t r = v & 0xFF;
    if (r > 128 || (r == 128 && (q & 1))) ++q;
    if (q > 32767) q = 32767;
    if (q < -32768) q = -32768;
    return int16_t(q);
}

// Sign-extends the 24-bit value: 0xFFFFFF becomes -1 and 0x800000 becomes -8388608.
int32_t Signed24(uint8_t hi, uint8_t mid, uint8_t lo) {
    int32_t v = int32_t(hi) << 16 | int32_t(mid) << 8 | lo;
    return v & 0x800000 ? v - 0x1000000 : v;
}

// Walks the packet's sample frames: frame(i) gets one frame of `channels` samples.
template <typename Frame>
size_t ForEachFrame(const uint8_t* data, size_t length, int bits, int channels, size_t maxFrames,
                    Frame frame) {
    size_t frames = 0;
    if (bits == 16) {
        // 16-bit samples are big-endian, two bytes per channel in each frame.
        const size_t step = size_t(2 * channels);
        // Room for the largest channel count of eight.
        int16_t s[8];
        for (size_t at = 0; at + step <= length && frames < maxFrames; at += step, ++frames) {
            for (int c = 0; c < channels; ++c)
                s[c] = int16_t(data[at + 2 * size_t(c)] << 8 | data[at + 2 * size_t(c) + 1]);
            frame(s);
        }
        return frames;
    }
    // 24 bits: two frames per group. The group's samples, in frame order, come
    // in runs of four (two for mono): their upper 16 bits, then their low bytes.
    const size_t group = size_t(6 * channels);
    // Two frames of up to eight channels each.
    int16_t pair[16];
    // A group yields two frames, so a group is decoded only when both fit; with an odd maxFrames
    // the last frame slot stays unused.
    for (size_t at = 0; at + group <= length && frames + 2 <= maxFrames; at += group) {
        const uint8_t* p = data + at;
        int done = 0;
        while (done < 2 * channels) {
            // Stereo is one run of 4 (12 bytes); three channels are a run of 4, then a run of 2
            // (12 + 6 = 18 bytes); mono is a single run of 2 (6 bytes). Each run matches 6 *
            // channels.
            const int run = channels == 1 || 2 * channels - done < 4 ? 2 : 4;
            for (int k = 0; k < run; ++k)
                pair[done + k] = Round24(Signed24(p[2 * k], p[2 * k + 1], p[2 * run + k]));
            p += 3 * run;
            done += run;
        }
        // The group's first frame is pair[0..channels) and the second is the next `channels`
        // values.
        frame(pair);
        frame(pair + channels);
        frames += 2;
    }
    return frames;
}

// Copies the header fields into out first, so a refused packet still reports its rate, channels
// and bits.
bool Decodable(const LpcmResult& h, size_t length, LpcmResult* out) {
    *out = h;
    if (length <= kHeader) {
        out->status = LpcmStatus::kTooShort;
        return false;
    }
    if (h.bits == 20) {
        out->status = LpcmStatus::kUnsupported20Bit;
        return false;
    }
    return true;
}

}  // namespace

bool LpcmParseHeader(const uint8_t* src, size_t length, LpcmResult* header) {
    *header = LpcmResult{};
    if (length < kHeader) return false;
    const uint8_t b = src[4];
    const int q = b >> 6;
    // Quantization codes 0 and 3 both read as 16 bits.
    header->bits = q == 1 ? 20 : q == 2 ? 24 : 16;
    header->sampleRate = kRates[(b >> 4) & 3];
    // The low three bits give one to eight channels.
    header->channels = (b & 7) + 1;
    // Byte 5 is the dynamic range control: any value is valid data.
    return true;
}

LpcmResult LPCMDecodeChannels(uint8_t* dst, size_t capacity, const uint8_t* src, size_t length) {
    LpcmResult h, out;
    if (!LpcmParseHeader(src, length, &h)) {
        out.status = LpcmStatus::kTooShort;
        return out;
    }
    if (!Decodable(h, length, &out)) return out;
    const int ch = h.channels;
    const size_t frameBytes = size_t(2 * ch);
    size_t written = 0;
    // The capacity is turned into whole output frames, so a partial frame never gets written.
    const size_t frames = ForEachFrame(src + kHeader, length - kHeader, h.bits, ch,
                                       capacity / frameBytes, [&](const int16_t* s) {
                                           std::memcpy(dst + written, s, frameBytes);
                                           written += frameBytes;
                                       });
    out.bytes = frames * frameBytes;
    // This is the size the whole packet would need. For 100 data bytes of 16-bit stereo it is 100
    // / 4 * 4 = 100; for 24-bit stereo each 12-byte group gives 8 bytes, so 100 / 12 = 8 groups
    // and 64 bytes.
    const size_t wanted = h.bits == 16 ? (length - kHeader) / frameBytes * frameBytes
                                       : (length - kHeader) / (frameBytes * 3) * frameBytes * 2;
    if (out.bytes < wanted) out.status = LpcmStatus::kOutputTooSmall;
    return out;
}

// The output is always two 16-bit samples per frame, so the result is frames * 4 whatever the
// channel count.
size_t LpcmStereoBytes(const uint8_t* src, size_t length) {
    LpcmResult h, out;
    if (!LpcmParseHeader(src, length, &h) || !Decodable(h, length, &out)) return 0;
    const size_t data = length - kHeader;
    const size_t frameBytes = size_t(2 * h.channels);
    const size_t frames = h.bits == 16 ? data / frameBytes : data / (frameBytes * 3) * 2;
    return frames * 4;
}

LpcmResult LPCMDecode(uint8_t* dst, size_t capacity, const uint8_t* src, size_t length,
                      int* sampleRate) {
    LpcmResult h, out;
    if (!LpcmParseHeader(src, length, &h)) {
        out.status = LpcmStatus::kTooShort;
        return out;
    }
    // Set before Decodable is checked, so a refused 20-bit packet still reports its rate.
    if (sampleRate) *sampleRate = h.sampleRate;
    if (!Decodable(h, length, &out)) return out;
    size_t written = 0;
    const bool mono = h.channels == 1;
    const size_t frames = ForEachFrame(src + kHeader, length - kHeader, h.bits, h.channels,
                                       capacity / 4, [&](const int16_t* s) {
                                           // Mono is written to both sides; for more channels only
                                           // the first two are kept.
                                           const int16_t pair[2] = {s[0], mono ? s[0] : s[1]};
                                           std::memcpy(dst + written, pair, sizeof pair);
                                           written += sizeof pair;
                                       });
    out.bytes = frames * 4;
    if (out.bytes < LpcmStereoBytes(src, length)) out.status = LpcmStatus::kOutputTooSmall;
    return out;
}

}  // namespace dvd

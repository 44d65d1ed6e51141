// The simple player's audio display: the waves of the samples just played,
// or their spectrum drawn one column per refresh into a texture that keeps
// the earlier columns.
#include "player/AudioDisplay.h"

#include <algorithm>
#include <cmath>

#include "player/VideoState.h"

extern "C" {
#include <libavcodec/avfft.h>
}

namespace qbplay {

namespace {
// The result is in [0, b) even for negative `a` (b > 0): Mod(-3, 10) = 7.
int Mod(int a, int b) {
    a %= b;
    return a < 0 ? a + b : a;
}
}  // namespace

int AudioDisplayStart(int writeIndex, int channels, int used, int writeRemainder,
                      int64_t sinceCallbackUs, int targetRate) {
    // The time since the last callback is kept in 64 bits: no wrap above 32 ms.
    int64_t delay = writeRemainder / (2 * std::max(channels, 1));
    // This subtracts the samples played since the callback. For example, 10,000 µs at 48,000 Hz is
    // 480, so 1024 - 480 = 544.
    if (sinceCallbackUs >= 0) delay -= sinceCallbackUs * targetRate / 1000000;
    // Adding 2*used places the shown window behind the playing point. With used = 800, the delay
    // becomes 544 + 1600 = 2144.
    delay += 2 * used;
    if (delay < used) delay = used;
    // This moves back delay*channels interleaved samples from the write index, wrapped into the
    // ring.
    return Mod(static_cast<int>(writeIndex - delay * channels % kSampleRingSize), kSampleRingSize);
}

int WaveStart(const std::vector<int16_t>& s, int start, int channels) {
    const int n = static_cast<int>(s.size());
    int best = start;
    int hScore = -1000;
    // The search steps one frame at a time over 1,000 ring slots, which is 1000/channels frames.
    for (int i = 0; i < 1000; i += channels) {
        const int idx = Mod(start - i, n);
        const int a = s[idx];
        const int b = s[Mod(idx + 4 * channels, n)];
        const int c = s[Mod(idx + 5 * channels, n)];
        const int d = s[Mod(idx + 9 * channels, n)];
        const int score = a - d;
        // (b ^ c) < 0 holds exactly when b and c have opposite signs, so the wave crosses zero
        // between them. The strict < keeps the crossing nearest `start` when scores tie. If no
        // crossing scores above -1000, `start` is returned.
        if (hScore < score && (b ^ c) < 0) {
            hScore = score;
            best = idx;
        }
    }
    return best;
}

void VideoState::videoAudioDisplay() {
    const int channels = std::max(audioTgt.channels(), 1);
    int bits = 1;
    while ((1 << bits) < 2 * height) ++bits;
    const int nb = 1 << (bits - 1);
    std::vector<int16_t> ring;
    int start;
    {
        std::lock_guard<std::mutex> lock(sampleMutex);
        // The ring is copied under the lock so drawing runs without holding sampleMutex. While
        // paused, lastIStart is reused and the picture stays still.
        ring = sampleArray;
        if (paused) {
            start = lastIStart;
        } else {
            // Waves need one sample per pixel column. The spectrum needs 2*nb samples for one
            // transform.
            const int used = showMode == kShowWaves ? width : 2 * nb;
            const int64_t cb = audioCallbackTime;
            start = AudioDisplayStart(sampleArrayIndex, channels, used, audioWriteBufSize,
                                      cb ? now() - cb : -1, audioTgt.freq);
            if (showMode == kShowWaves) start = WaveStart(ring, start, channels);
            lastIStart = start;
        }
    }
    if (showMode == kShowWaves) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
        const int h = height / channels;
        // Each channel gets a strip of height h, and a full-scale sample reaches about 45% of it.
        // For h = 200, h2 = 90, and 32767 maps to (32767*90)>>15 = 89.
        const int h2 = h * 9 / 20;
        for (int ch = 0; ch < channels; ++ch) {
            int i = Mod(start + ch, kSampleRingSize);
            const int y1 = ytop + ch * h + h / 2;
            for (int x = 0; x < width; ++x) {
                const int y = (ring[i] * h2) >> 15;
                // The bar runs from the strip's centre line to y, upward for negative values and
                // downward for positive ones.
                SDL_Rect r{xleft + x, y < 0 ? y1 + y : y1, 1, std::abs(y)};
                if (r.h > 0) SDL_RenderFillRect(renderer, &r);
                i = Mod(i + channels, kSampleRingSize);
            }
        }
        SDL_SetRenderDrawColor(renderer, 0, 0, 255, 255);
        for (int ch = 1; ch < channels; ++ch) {
            SDL_Rect r{xleft, ytop + ch * h, width, 1};
            SDL_RenderFillRect(renderer, &r);
        }
    } else {
        const int nbDisplayChannels = std::min(channels, 2);
        // The transform and its buffer are rebuilt only when `bits` changes. The 4*nb floats hold
        // 2*nb samples for each of two channels.
        if (bits != rdftBits) {
            if (rdft) av_rdft_end(rdft);
            rdft = av_rdft_init(bits, DFT_R2C);
            rdftBits = bits;
            rdftData.reset(static_cast<float*>(av_calloc(4 * nb, sizeof(float))));
        }
        // The texture is created and cleared to black only once, so columns drawn on earlier calls
        // remain.
        if (!spectrumTexture) {
            spectrumTexture =
                SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                  std::max(width, 1), std::max(height, 1));
            if (spectrumTexture) {
                SDL_SetRenderTarget(renderer, spectrumTexture);
                SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
                SDL_RenderClear(renderer);
                SDL_SetRenderTarget(renderer, nullptr);
            }
        }
        // If allocation failed, the call returns without presenting a frame.
        if (!rdft || !spectrumTexture) return;
        if (!rdftData) return;
        float* data[2] = {rdftData.get(), rdftData.get() + 2 * nb};
        for (int ch = 0; ch < nbDisplayChannels; ++ch) {
            int i = Mod(start + ch, kSampleRingSize);
            for (int x = 0; x < 2 * nb; ++x) {
                // w runs from -1 to just below 1, and the weight 1 - w² tapers both ends of the
                // block toward zero.
                const double w = (x - nb) / static_cast<double>(nb);
                data[ch][x] = static_cast<float>(ring[i] * (1.0 - w * w));
                i = Mod(i + channels, kSampleRingSize);
            }
            // The transform works in place. Entries 2k and 2k+1 are then read as the real and
            // imaginary parts of bin k.
            av_rdft_calc(rdft, data[ch]);
        }
        SDL_SetRenderTarget(renderer, spectrumTexture);
        const int column = xpos;
        for (int y = 0; y < height; ++y) {
            // Because nb >= height, each row gets its own bin. Low frequencies are drawn at the
            // bottom.
            const int bin = std::min(y, nb - 1);
            const double w = 1.0 / std::sqrt(static_cast<double>(nb));
            // Brightness is sqrt(|X|/sqrt(nb)), capped at 255. The first channel drives red and
            // the second drives green; mono uses the first for both. Blue is their mean, so mono
            // comes out grey.
            const int a = std::min(
                255, static_cast<int>(
                         std::sqrt(w * std::sqrt(data[0][2 * bin] * data[0][2 * bin] +
                                                 data[0][2 * bin + 1] * data[0][2 * bin + 1]))));
            const int b =
                nbDisplayChannels == 2
                    ? std::min(255,
                               static_cast<int>(std::sqrt(
                                   w * std::sqrt(data[1][2 * bin] * data[1][2 * bin] +
                                                 data[1][2 * bin + 1] * data[1][2 * bin + 1]))))
                    : a;
            SDL_SetRenderDrawColor(renderer, static_cast<Uint8>(a), static_cast<Uint8>(b),
                                   static_cast<Uint8>((a + b) / 2), 255);
            SDL_RenderDrawPoint(renderer, column, height - 1 - y);
        }
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_Rect dst{xleft, ytop, width, height};
        SDL_RenderCopy(renderer, spectrumTexture, nullptr, &dst);
        // Only one column is drawn per call. The write position wraps to the left edge,
        // overwriting the oldest column instead of scrolling.
        if (++xpos >= width) xpos = 0;
    }
    // The observer draws before SDL_RenderPresent, so its output appears in the same frame.
    if (observer) observer->audioShown(*this, renderer);
    SDL_RenderPresent(renderer);
}

}  // namespace qbplay

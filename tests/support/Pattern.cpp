// Bar-code pictures and the audio tone pattern, with their readers.
#include "Fixtures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>

extern "C" {
#include <libswscale/swscale.h>
#include <libavutil/pixdesc.h>
}

namespace fixtures {

namespace {

// Quadrants are indexed 0 top-left, 1 top-right, 2 bottom-left and 3 bottom-right, which matches
// PaintFrame's q = (right ? 1 : 0) + (bottom ? 2 : 0). Each colour has a channel spread of 255,
// far above kCodeSaturation, while the black and white code cells have a spread of 0.
constexpr uint8_t kQuadrantRgb[4][3] = {
    {255, 0, 0},    // top-left red
    {0, 255, 0},    // top-right green
    {0, 0, 255},    // bottom-left blue
    {255, 255, 0},  // bottom-right yellow
};

// Pixels whose channels spread less than this count as bar-code pixels.
constexpr int kCodeSaturation = 100;
// Luma at or above this is a white cell.
constexpr int kWhiteLuma = 128;

// Integer weights that sum to 256, so the shift by 8 divides by 256 and white (255, 255, 255) maps
// to 255.
inline int Luma(const uint8_t* p) { return (77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8; }

// The spread is 0 for any grey, including black and white, which is how code cells are told apart
// from the saturated quadrant colours.
inline int Spread(const uint8_t* p) {
    int mx = std::max({p[0], p[1], p[2]});
    int mn = std::min({p[0], p[1], p[2]});
    return mx - mn;
}

// Cell values (1 white, 0 black) of a frame index.
void CodeCells(int index, int cells[kCodeCells]) {
    // Cell layout: a black guard cell, kDataBits data bits (most significant first), 4 check bits
    // (most significant first), then a black guard cell. The index is masked with kMaxFrameIndex
    // before it is encoded.
    int value = index & kMaxFrameIndex;
    int check = CheckBits(value);
    cells[0] = 0;
    for (int i = 0; i < kDataBits; ++i) cells[1 + i] = (value >> (kDataBits - 1 - i)) & 1;
    for (int i = 0; i < 4; ++i) cells[1 + kDataBits + i] = (check >> (3 - i)) & 1;
    cells[kCodeCells - 1] = 0;
}

// Decodes one run of code pixels [a, b) of a row; -1 when it is no valid code.
int DecodeRun(const uint8_t* row, int a, int b) {
    // The run is split into kCodeCells equal cells, and only the middle 40% of each cell is
    // sampled so that blurred cell edges are ignored. For example, with a 10-pixel cell, cell 2
    // averages pixels a+23 to a+26.
    const double cell = double(b - a) / kCodeCells;
    int bits[kCodeCells];
    for (int k = 0; k < kCodeCells; ++k) {
        int x0 = a + int(std::floor((k + 0.3) * cell));
        int x1 = a + int(std::ceil((k + 0.7) * cell));
        x0 = std::clamp(x0, a, b - 1);
        // Both clamps keep the sample inside the run and at least one pixel wide, so the threshold
        // kWhiteLuma * (x1 - x0) is never zero.
        x1 = std::clamp(x1, x0 + 1, b);
        int sum = 0;
        for (int x = x0; x < x1; ++x) sum += Luma(row + 3 * x);
        bits[k] = sum >= kWhiteLuma * (x1 - x0) ? 1 : 0;
    }
    // Both guard cells must read black, and the check bits must match the data, or else the run is
    // rejected.
    if (bits[0] != 0 || bits[kCodeCells - 1] != 0) return -1;
    int value = 0;
    for (int i = 0; i < kDataBits; ++i) value = (value << 1) | bits[1 + i];
    int check = 0;
    for (int i = 0; i < 4; ++i) check = (check << 1) | bits[1 + kDataBits + i];
    return check == CheckBits(value) ? value : -1;
}

}  // namespace

void QuadrantColour(int quadrant, uint8_t& r, uint8_t& g, uint8_t& b) {
    const uint8_t* c = kQuadrantRgb[quadrant & 3];
    r = c[0];
    g = c[1];
    b = c[2];
}

int CheckBits(int index) {
    // CRC-4 (x^4 + x + 1) over the 12 data bits, most significant first.
    int crc = 0;
    // The register shifts left, and when the outgoing top bit differs from the incoming data bit
    // it XORs in 0x3 (the x + 1 terms). The final XOR with 0x5 means index 0 gets check 0101
    // rather than all black.
    for (int i = kDataBits - 1; i >= 0; --i) {
        int bit = (index >> i) & 1;
        int top = (crc >> 3) & 1;
        crc = (crc << 1) & 0xF;
        if (top ^ bit) crc ^= 0x3;
    }
    return crc ^ 0x5;
}

// Codes span 27% to 95% of the quadrant width and 30% to 90% of its height, measured from the
// frame's outer edge; right and bottom quadrants are mirrored. For 1280x720: left codes start at
// x=173 and right codes at x=672, each 435 wide; bottom codes start at y=396 and all are 216 high.
// The codes stay inside their quadrants because 95% < 100%.
void CodeRect(int quadrant, int width, int height, int& x, int& y, int& w, int& h) {
    const int qw = width / 2;
    const int qh = height / 2;
    const int inX = int(std::lround(0.27 * qw));  // from the outer edge
    const int outX = int(std::lround(0.95 * qw));
    const int inY = int(std::lround(0.30 * qh));
    const int outY = int(std::lround(0.90 * qh));
    const bool right = quadrant == TopRight || quadrant == BottomRight;
    const bool bottom = quadrant == BottomLeft || quadrant == BottomRight;
    x = right ? width - outX : inX;
    w = outX - inX;
    y = bottom ? height - outY : inY;
    h = outY - inY;
}

// The same code is drawn into all four quadrants as vertical stripes, so every row of a code
// rectangle carries the whole code.
void PaintFrame(int index, uint8_t* rgb24, int stride, int width, int height) {
    const int qw = width / 2;
    const int qh = height / 2;
    for (int yy = 0; yy < height; ++yy) {
        uint8_t* row = rgb24 + size_t(yy) * stride;
        for (int xx = 0; xx < width; ++xx) {
            int q = (xx >= qw ? 1 : 0) + (yy >= qh ? 2 : 0);
            row[3 * xx + 0] = kQuadrantRgb[q][0];
            row[3 * xx + 1] = kQuadrantRgb[q][1];
            row[3 * xx + 2] = kQuadrantRgb[q][2];
        }
    }
    int cells[kCodeCells];
    CodeCells(index, cells);
    for (int q = 0; q < 4; ++q) {
        int x, y, w, h;
        CodeRect(q, width, height, x, y, w, h);
        for (int k = 0; k < kCodeCells; ++k) {
            // The int64 products avoid overflow, and integer division makes the cells tile w
            // exactly, with widths that differ by at most one pixel.
            int x0 = x + int(int64_t(k) * w / kCodeCells);
            int x1 = x + int(int64_t(k + 1) * w / kCodeCells);
            uint8_t v = cells[k] ? 255 : 0;
            for (int yy = y; yy < y + h; ++yy) {
                uint8_t* row = rgb24 + size_t(yy) * stride;
                std::fill(row + 3 * x0, row + 3 * x1, v);
            }
        }
    }
}

std::vector<uint8_t> PaintFrame(int index, int width, int height) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    // The buffer is tightly packed, so its stride is width * 3.
    PaintFrame(index, rgb.data(), width * 3, width, height);
    return rgb;
}

// Each row is scanned for runs of low-spread pixels, and each usable run is decoded into a vote.
// The winner needs at least 2 votes and more than half of all valid decodes. For example, 6 of 10
// valid reads saying 42 returns 42, but 5 of 10 returns -1.
int ReadFrameIndexInRegion(const uint8_t* rgb24, int stride, int x, int y, int w, int h) {
    if (!rgb24 || w <= 0 || h <= 0) return -1;
    std::map<int, int> votes;
    int valid = 0;
    std::vector<uint8_t> code(size_t(w), 0);
    for (int yy = y; yy < y + h; ++yy) {
        const uint8_t* row = rgb24 + size_t(yy) * stride + size_t(x) * 3;
        for (int i = 0; i < w; ++i) code[i] = Spread(row + 3 * i) < kCodeSaturation;
        int i = 0;
        while (i < w) {
            if (!code[i]) {
                ++i;
                continue;
            }
            int a = i;
            while (i < w && code[i]) ++i;
            int b = i;
            // A run cut by the region's edge may be part of a code or a bar.
            if (a == 0 || b == w || b - a < 2 * kCodeCells) continue;
            int v = DecodeRun(row, a, b);
            if (v >= 0) {
                ++votes[v];
                ++valid;
            }
        }
    }
    int best = -1, bestCount = 0;
    for (auto [v, n] : votes) {
        if (n > bestCount) {
            best = v;
            bestCount = n;
        }
    }
    if (bestCount < 2 || 2 * bestCount <= valid) return -1;
    return best;
}

int ReadFrameIndex(const uint8_t* rgb24, int stride, int width, int height) {
    return ReadFrameIndexInRegion(rgb24, stride, 0, 0, width, height);
}

// Each pixel is converted with limited-range BT.601 coefficients, and its chroma is taken from the
// 4:2:0 sample at (yy/2, xx/2). The packed RGB result is then read like any other frame.
int ReadFrameIndexYUV420P(const uint8_t* yp, int yStride, const uint8_t* up, int uStride,
                          const uint8_t* vp, int vStride, int width, int height) {
    if (!yp || !up || !vp || width <= 0 || height <= 0) return -1;
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int yy = 0; yy < height; ++yy) {
        for (int xx = 0; xx < width; ++xx) {
            double Y = 1.164383 * (yp[size_t(yy) * yStride + xx] - 16);
            double U = up[size_t(yy / 2) * uStride + xx / 2] - 128;
            double V = vp[size_t(yy / 2) * vStride + xx / 2] - 128;
            double c[3] = {Y + 1.596027 * V, Y - 0.391762 * U - 0.812968 * V, Y + 2.017232 * U};
            uint8_t* p = &rgb[(size_t(yy) * width + xx) * 3];
            for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::clamp(std::lround(c[k]), 0L, 255L));
        }
    }
    return ReadFrameIndex(rgb.data(), width * 3, width, height);
}

// The null and size checks run first, so FrameToRGB24's empty-frame exception is never reached
// from here; an unconvertible pixel format still throws.
int ReadFrameIndex(const AVFrame* frame) {
    if (!frame || frame->width <= 0 || frame->height <= 0) return -1;
    std::vector<uint8_t> rgb = FrameToRGB24(frame);
    return ReadFrameIndex(rgb.data(), frame->width * 3, frame->width, frame->height);
}

// Each pixel is assigned to the quadrant colour nearest by L1 distance, but only if that distance
// is below 180, so black and white code pixels (255 away from every colour) stay unassigned. The
// quadrant with the most pixels wins only if it covers at least a quarter of the region; on a tie,
// max_element picks the lowest index.
int DominantQuadrant(const uint8_t* rgb24, int stride, int x, int y, int w, int h) {
    if (!rgb24 || w <= 0 || h <= 0) return -1;
    int64_t counts[4] = {0, 0, 0, 0};
    for (int yy = y; yy < y + h; ++yy) {
        const uint8_t* row = rgb24 + size_t(yy) * stride + size_t(x) * 3;
        for (int i = 0; i < w; ++i) {
            const uint8_t* p = row + 3 * i;
            int best = -1, bestDist = 180;
            for (int q = 0; q < 4; ++q) {
                int d = std::abs(p[0] - kQuadrantRgb[q][0]) + std::abs(p[1] - kQuadrantRgb[q][1]) +
                        std::abs(p[2] - kQuadrantRgb[q][2]);
                if (d < bestDist) {
                    bestDist = d;
                    best = q;
                }
            }
            if (best >= 0) ++counts[best];
        }
    }
    int best = int(std::max_element(counts, counts + 4) - counts);
    return counts[best] * 4 >= int64_t(w) * h ? best : -1;
}

std::vector<uint8_t> FrameToRGB24(const AVFrame* frame, int width, int height) {
    if (!frame || frame->width <= 0 || frame->height <= 0)
        throw std::runtime_error("fixtures: FrameToRGB24 got an empty frame");
    // A width or height of zero or less keeps the frame's own size.
    if (width <= 0) width = frame->width;
    if (height <= 0) height = frame->height;
    AVPixelFormat src = AVPixelFormat(frame->format);
    bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    switch (src) {  // the deprecated full-range formats as their plain twins
    case AV_PIX_FMT_YUVJ420P:
        src = AV_PIX_FMT_YUV420P;
        fullRange = true;
        break;
    case AV_PIX_FMT_YUVJ422P:
        src = AV_PIX_FMT_YUV422P;
        fullRange = true;
        break;
    case AV_PIX_FMT_YUVJ444P:
        src = AV_PIX_FMT_YUV444P;
        fullRange = true;
        break;
    default:
        break;
    }
    const qbav::SwsPtr scaler(sws_getContext(frame->width, frame->height, src, width, height,
                                             AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr,
                                             nullptr));
    SwsContext* sws = scaler.get();
    if (!sws) {
        const char* name = av_get_pix_fmt_name(src);
        throw std::runtime_error(std::string("fixtures: cannot convert ") + (name ? name : "?") +
                                 " to rgb24");
    }
    // For full-range input, the scaler's current colourspace details are read back and only the
    // source range is set to 1; everything else stays as it was.
    if (fullRange) {
        int* inv;
        int* table;
        int srcRange, dstRange, brightness, contrast, saturation;
        sws_getColorspaceDetails(sws, &inv, &srcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation);
        sws_setColorspaceDetails(sws, inv, 1, table, dstRange, brightness, contrast, saturation);
    }
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {width * 3, 0, 0, 0};
    // All frame->height source rows are converted into one packed buffer whose stride is width *
    // 3.
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    return rgb;
}

// ---------------------------------------------------------------------------
// Audio
// ---------------------------------------------------------------------------

namespace {

// Channel c plays kFrequencies[c mod 8], as mapped by ToneFrequency.
constexpr int kFrequencies[8] = {439, 617, 797, 1031, 1213, 1409, 1601, 1801};

// ToUnit maps samples onto roughly [-1, 1): float samples pass through unchanged, and int16
// samples are divided by 32768.
template <typename T>
double ToUnit(T v);
template <>
double ToUnit<float>(float v) {
    return v;
}
template <>
double ToUnit<int16_t>(int16_t v) {
    return v / 32768.0;
}

// Goertzel filter for one frequency bin: it runs s = x + 2cos(w)*s1 - s2 over every step-th
// sample, then turns the final state into a magnitude. Scaling by 2/count makes a unit sine that
// spans whole cycles read close to 1. A count of zero or less gives 0.
template <typename T>
double GoertzelAmplitude(const T* data, int count, int step, int rate, double freq) {
    if (count <= 0) return 0.0;
    const double w = 2.0 * std::numbers::pi * freq / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < count; ++i) {
        double s = ToUnit(data[size_t(i) * step]) + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    double re = s1 - s2 * std::cos(w);
    double im = s2 * std::sin(w);
    return 2.0 * std::sqrt(re * re + im * im) / count;
}

// A coarse scan runs in 5 Hz steps from 50 Hz to the lower of 4000 Hz and Nyquist minus 1, then a
// fine scan runs in 0.25 Hz steps within ±5 Hz of the coarse peak. Because bestA carries over, the
// fine scan only replaces the peak with a higher amplitude; for example, a 1031 Hz tone peaks
// coarsely at 1030 and then finely at 1031.
template <typename T>
double Dominant(const T* data, int count, int step, int rate) {
    const double top = std::min(4000.0, rate / 2.0 - 1.0);
    double bestF = 0, bestA = -1;
    for (double f = 50; f <= top; f += 5) {
        double a = GoertzelAmplitude(data, count, step, rate, f);
        if (a > bestA) {
            bestA = a;
            bestF = f;
        }
    }
    const double centre = bestF;
    for (double f = centre - 5; f <= centre + 5; f += 0.25) {
        double a = GoertzelAmplitude(data, count, step, rate, f);
        if (a > bestA) {
            bestA = a;
            bestF = f;
        }
    }
    return bestF;
}

// Normalised cross-correlation against the expected pattern from sample index `first`: 1 for the
// same shape at any gain, and 0 when either side is all zero.
template <typename T>
double Correlation(const T* data, int count, int step, int channel, int64_t first, int rate) {
    double xy = 0, xx = 0, yy = 0;
    for (int i = 0; i < count; ++i) {
        double x = ToUnit(data[size_t(i) * step]);
        double y = ExpectedSample(first + i, channel, rate) / 32768.0;
        xy += x * y;
        xx += x * x;
        yy += y * y;
    }
    if (xx <= 0 || yy <= 0) return 0.0;
    return xy / std::sqrt(xx * yy);
}

}  // namespace

// The double modulo maps negative channels into 0..7, so channel -1 uses 1801 Hz.
int ToneFrequency(int channel) { return kFrequencies[((channel % 8) + 8) % 8]; }

// The frequency is a whole number of Hz, so the tone repeats every sampleRate samples; the phase
// index is therefore computed exactly in integers, with no float drift at large indices. For
// example, at 48000 Hz and 439 Hz, index 48001 gives n=1 and phase 439, while index -1 gives
// n=47999 and phase 47561.
int16_t ExpectedSample(int64_t sampleIndex, int channel, int sampleRate) {
    const int64_t f = ToneFrequency(channel);
    int64_t n = sampleIndex % sampleRate;
    if (n < 0) n += sampleRate;
    const int64_t phase = (f * n) % sampleRate;  // whole cycles dropped exactly
    const double v = kToneAmplitude * std::sin(2.0 * std::numbers::pi * double(phase) / sampleRate);
    return int16_t(std::lround(v));
}

double DominantFrequency(const float* data, int count, int step, int sampleRate) {
    return Dominant(data, count, step, sampleRate);
}

double DominantFrequency(const int16_t* data, int count, int step, int sampleRate) {
    return Dominant(data, count, step, sampleRate);
}

double ToneAmplitude(const float* data, int count, int step, int sampleRate, double frequency) {
    return GoertzelAmplitude(data, count, step, sampleRate, frequency);
}

// The int16 overload is scaled by 32768, so its result is in sample units, like kToneAmplitude.
double ToneAmplitude(const int16_t* data, int count, int step, int sampleRate, double frequency) {
    return GoertzelAmplitude(data, count, step, sampleRate, frequency) * 32768.0;
}

double PatternCorrelation(const float* data, int count, int step, int channel, int64_t firstIndex,
                          int sampleRate) {
    return Correlation(data, count, step, channel, firstIndex, sampleRate);
}

double PatternCorrelation(const int16_t* data, int count, int step, int channel, int64_t firstIndex,
                          int sampleRate) {
    return Correlation(data, count, step, channel, firstIndex, sampleRate);
}

// The pattern repeats every sampleRate samples, so only offsets 0 to sampleRate-1 are tried. It
// returns the lowest offset where every one of the count samples matches exactly, or -1, after up
// to sampleRate * count comparisons.
int64_t FindExactPatternIndex(const int16_t* data, int count, int step, int channel,
                              int sampleRate) {
    if (count <= 0 || sampleRate <= 0) return -1;
    for (int64_t o = 0; o < sampleRate; ++o) {
        int i = 0;
        while (i < count && data[size_t(i) * step] == ExpectedSample(o + i, channel, sampleRate))
            ++i;
        if (i == count) return o;
    }
    return -1;
}

// Every offset in [from, to] is tried, and the first offset with the highest correlation wins. A
// bestC of -2 lies below any possible correlation, so the first offset is always taken, and an
// empty range returns from.
int64_t BestPatternOffset(const int16_t* data, int count, int step, int channel, int sampleRate,
                          int64_t from, int64_t to) {
    int64_t best = from;
    double bestC = -2;
    for (int64_t o = from; o <= to; ++o) {
        double c = Correlation(data, count, step, channel, o, sampleRate);
        if (c > bestC) {
            bestC = c;
            best = o;
        }
    }
    return best;
}

}  // namespace fixtures

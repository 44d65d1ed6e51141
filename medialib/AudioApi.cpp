// Level meter, channel gains and channel mixers.
#include "AudioApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "buffermgr/Descriptions.h"
#include "buffermgr/XAssert.h"

// Reference level for the mean of 16-bit samples: LevelToDecibel reads a mean equal to this value
// as 0 dB.
const double g_dbVUMeanRef16 = 20860.757056787057;
// The 32-bit mean reference is the 16-bit one times 65536 (2^16). A signal widened from 16 to 32
// bits therefore reads the same number of decibels at either width.
const double g_dbVUMeanRef32 = 20860.757056787057 * 65536.0;
// Full scale of 16-bit samples, so a peak of 32767 reads 0 dB and a peak of 16384 reads about -6
// dB.
const double g_dbVUPeakRef16 = 32767.0;
// Full scale of 32-bit samples, as 32767 is of 16-bit ones.
const double g_dbVUPeakRef32 = 2147483647.0;

namespace {

// Frames of a block that lie inside its buffer: frame f reads samples
// f * iStride .. f * iStride + iUsed - 1.
int FramesWithin(size_t capSamples, int nSamples, int iStride, int iUsed) {
    // Returns no frames when any count is zero or negative, or when the buffer cannot hold even
    // the samples one frame reads.
    if (nSamples <= 0 || iUsed <= 0 || iStride <= 0 || capSamples < static_cast<size_t>(iUsed))
        return 0;
    // The last frame must start at or before capSamples - iUsed. Example: capSamples 10, iUsed 2,
    // iStride 4 gives (10 - 2) / 4 + 1 = 3 frames, and frame 2 reads samples 8 and 9.
    size_t fit = (capSamples - static_cast<size_t>(iUsed)) / static_cast<size_t>(iStride) + 1;
    // Never more than nSamples, so the result always fits in an int.
    return static_cast<int>(std::min<size_t>(fit, static_cast<size_t>(nSamples)));
}

template <class T>
T Saturate(double v) {
    if (v >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (v <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return static_cast<T>(v);  // truncates toward zero
}

// One source block mixed into a destination block of the same sample type:
// waits for the source to be complete and takes both descriptions. At most
// 8 of the source's channels are mixed.
template <class T>
struct SMixPass {
    // Takes no reference of its own, so the caller must already hold the references that HandBack
    // releases. The wait has no timeout, so a source that is never completed blocks here.
    SMixPass(CAudioSamples* pSrc, CAudioSamples* pDst) : pSource(pSrc), pDest(pDst) {
        pSource->WaitForWriteCompletion(-1);
        src = CopyDescription(pSource);
        dst = CopyDescription(pDest);
        nInChannels = src.sWaveFormatEx.nChannels;
        // Only the first 8 channels can be mixed, because the matrices are 8x8.
        n = std::min(nInChannels, 8);
        pIn = reinterpret_cast<const T*>(src.pData);
        pOut = reinterpret_cast<T*>(dst.pData);
    }

    // Frames that lie inside both buffers: a source frame reads iInUsed of
    // its nInChannels samples, a destination frame holds iOutStride samples.
    void BoundFrames(int iInUsed, int iOutStride) {
        // The stride is stored before the early return, so OutFrame is valid even when no frame is
        // mixed.
        iOutFrameStride = iOutStride;
        nFrames = 0;
        // With no data or no channels, nFrames stays 0: the mixing loops do nothing, but HandBack
        // still completes and releases both blocks.
        if (!pIn || !pOut || n <= 0) return;
        // The first bound comes from the source. Frames are nInChannels apart and each reads
        // iInUsed samples. With nSamples 1000, 2 channels and room for 1500 samples, the bound is
        // 750.
        nFrames =
            FramesWithin(pSource->GetBufferSize() / sizeof(T), src.nSamples, nInChannels, iInUsed);
        // The second bound comes from the destination, whose frames are iOutStride apart and are
        // written whole.
        nFrames = FramesWithin(pDest->GetBufferSize() / sizeof(T), nFrames, iOutStride, iOutStride);
    }

    // Source frames stay nInChannels apart even when fewer are mixed: a 10-channel source's frame
    // f starts at sample f * 10, and only its first 8 are read.
    const T* InFrame(int f) const { return pIn + static_cast<size_t>(f) * nInChannels; }
    T* OutFrame(int f) const { return pOut + static_cast<size_t>(f) * iOutFrameStride; }

    // Sets the destination's description, completes the write and the read
    // and drops both references.
    void HandBack() {
        // The description is set before write completion is signalled, so a reader that waits for
        // completion and then copies the description, as VUMeter does, sees the new one.
        pDest->SetDescription(&dst);
        pDest->SignalWriteCompletion();
        pDest->Release();
        pSource->SignalReadCompletion();
        pSource->Release();
    }

    CAudioSamples* pSource;
    CAudioSamples* pDest;
    SSamplesDescription src;
    SSamplesDescription dst;
    int nInChannels = 0;
    int n = 0;
    const T* pIn = nullptr;
    T* pOut = nullptr;
    int nFrames = 0;
    int iOutFrameStride = 0;
};

// Multiplies every frame by an 8x8 matrix: destination channel o is the sum
// over the mixed source channels k of in[k] * pMatrix[o * 8 + k]; channels
// past the mixed ones are silent.
template <class T>
void MixThroughMatrix(const SMixPass<T>& mix, const double* pMatrix) {
    // Row o of the matrix feeds output o and column k takes input k. Example: for stereo in,
    // entries [0] = 1, [1] = 0, [8] = 0 and [9] = 1 pass both channels through unchanged.
    const int n = mix.n;
    for (int f = 0; f < mix.nFrames; ++f) {
        const T* in = mix.InFrame(f);
        T* out = mix.OutFrame(f);
        for (int o = 0; o < mix.iOutFrameStride; ++o) {
            // Outputs at or past n are zeroed. Since n is at most 8, outputs 8 to 15 of a 16-wide
            // destination are always silent.
            if (o >= n) {
                out[o] = 0;
                continue;
            }
            double sum = 0;
            for (int k = 0; k < n; ++k) sum += in[k] * pMatrix[o * 8 + k];
            // The sum is built in double, then saturated, so loud mixes clip at the type's limits
            // instead of wrapping.
            out[o] = Saturate<T>(sum);
        }
    }
}

// Describes a block as nSamples frames of nChannels interleaved T samples.
template <class T>
void DescribeOutput(SSamplesDescription& desc, uint32_t nSamplesPerSec, int nChannels,
                    int nSamples) {
    desc.sWaveFormatEx.nSamplesPerSec = nSamplesPerSec;
    desc.sWaveFormatEx.nChannels = static_cast<uint16_t>(nChannels);
    desc.sWaveFormatEx.wBitsPerSample = static_cast<uint16_t>(8 * sizeof(T));
    // Bytes per frame: for example, 2 channels of int32_t give 8.
    desc.sWaveFormatEx.nBlockAlign = static_cast<uint16_t>(nChannels * sizeof(T));
    desc.nSamples = nSamples;
}

// For each measured channel, records the mean and the peak of the absolute sample values, both in
// raw units and in decibels.
template <class T>
void MeasureChannels(const SSamplesDescription& desc, size_t capBytes, int* piLevels,
                     double dbMeanRef, double dbPeakRef) {
    const int nChannels = desc.sWaveFormatEx.nChannels;
    const int nMeasured = std::min(nChannels, VU_MAX_CHANNELS);
    const T* pSamples = reinterpret_cast<const T*>(desc.pData);
    const int nFrames =
        pSamples ? FramesWithin(capBytes / sizeof(T), desc.nSamples, nChannels, nChannels) : 0;
    for (int c = 0; c < nMeasured; ++c) {
        int64_t llSum = 0;
        int64_t llPeak = 0;
        for (int f = 0; f < nFrames; ++f) {
            // Held as int64_t so that the absolute value of the most negative 32-bit sample,
            // 2147483648, does not overflow. It is clamped to INT32_MAX below.
            int64_t v = pSamples[static_cast<size_t>(f) * nChannels + c];
            if (v < 0) v = -v;
            llSum += v;
            if (v > llPeak) llPeak = v;
        }
        // Integer division, so the mean is cut down: a sum of 7 over 2 frames gives 3.
        int64_t llMean = nFrames > 0 ? llSum / nFrames : 0;
        constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
        llMean = std::min(llMean, kMax);
        llPeak = std::min(llPeak, kMax);
        // piLevels is one array with a block per quantity: the VU_MEAN, VU_PEAK, VU_MEAN_DB and
        // VU_PEAK_DB offsets, plus the channel number.
        piLevels[VU_MEAN + c] = static_cast<int>(llMean);
        piLevels[VU_PEAK + c] = static_cast<int>(llPeak);
        piLevels[VU_MEAN_DB + c] = LevelToDecibel(static_cast<uint32_t>(llMean), dbMeanRef);
        piLevels[VU_PEAK_DB + c] = LevelToDecibel(static_cast<uint32_t>(llPeak), dbPeakRef);
    }
}

}  // namespace

int LevelToDecibel(uint32_t ulValue, double dbReference) {
    // Zero has no logarithm, so it maps straight to the silence value.
    if (ulValue == 0) return VU_SILENCE_DB;
    double x = 20.0 * std::log10(static_cast<double>(ulValue) / dbReference);
    // Rounds half away from zero: 2.5 gives 3, -6.4 gives -(int)6.9 = -6, and -6.5 gives -7.
    if (x > 0) return static_cast<int>(x + 0.5);
    return -static_cast<int>(0.5 - x);
}

// A null array is ignored. The count and the per-channel levels are reset independently, and the
// result is always 0.
int ResetVUMeter(int* piLevels, bool bResetCount, bool bResetChannels) {
    if (!piLevels) return 0;
    if (bResetCount) piLevels[VU_CHANNELS] = 0;
    if (bResetChannels) {
        for (int c = 0; c < VU_MAX_CHANNELS; ++c) {
            piLevels[VU_MEAN_DB + c] = VU_SILENCE_DB;
            piLevels[VU_MEAN + c] = 0;
            piLevels[VU_PEAK_DB + c] = VU_SILENCE_DB;
            piLevels[VU_PEAK + c] = 0;
        }
    }
    return 0;
}

int VUMeter(CAudioSamples* pSamples, int* piLevels) {
    // The reference and the read count taken here are balanced by SignalReadCompletion and Release
    // at the end, whatever the sample width.
    pSamples->AddRef();
    pSamples->IncrementReadCount();
    pSamples->WaitForWriteCompletion(-1);
    SSamplesDescription desc = CopyDescription(pSamples);
    // The full channel count is recorded even when MeasureChannels fills only the first
    // VU_MAX_CHANNELS.
    piLevels[VU_CHANNELS] = desc.sWaveFormatEx.nChannels;
    switch (desc.sWaveFormatEx.wBitsPerSample) {
    case 32:
        MeasureChannels<int32_t>(desc, pSamples->GetBufferSize(), piLevels, g_dbVUMeanRef32,
                                 g_dbVUPeakRef32);
        break;
    case 16:
        MeasureChannels<int16_t>(desc, pSamples->GetBufferSize(), piLevels, g_dbVUMeanRef16,
                                 g_dbVUPeakRef16);
        break;
    default:
        // Widths other than 16 and 32 measure nothing past this assert; VU_CHANNELS alone has been
        // written.
        X_ASSERT(false, "0");
    }
    pSamples->SignalReadCompletion();
    pSamples->Release();
    return 0;
}

int ApplyChannelGains(CAudioSamples* pSource, const double* pdbGains, int16_t* pOutput,
                      int iOutChannels) {
    // pOutput must hold iOutChannels * nSamples samples, because that whole area is cleared before
    // any bound is checked.
    SSamplesDescription desc = CopyDescription(pSource);
    const int nSamples = std::max(desc.nSamples, 0);
    if (iOutChannels <= 0) return 0;
    std::memset(
        pOutput, 0,
        sizeof(int16_t) * static_cast<size_t>(iOutChannels) * static_cast<size_t>(nSamples));

    // Output channels past the source's channels stay at the zero written above, as do frames past
    // the buffer bound.
    const int nChannels = std::min<int>(desc.sWaveFormatEx.nChannels, iOutChannels);
    // The input frame stride in 16-bit samples: nBlockAlign 4 gives frames 2 samples apart.
    const int iStride = desc.sWaveFormatEx.nBlockAlign / 2;
    const int16_t* pIn = reinterpret_cast<const int16_t*>(desc.pData);
    if (!pIn || nChannels <= 0) return 0;
    const int nFrames = FramesWithin(pSource->GetBufferSize() / 2, nSamples, iStride, nChannels);
    for (int c = 0; c < nChannels; ++c) {
        const double dbGain = pdbGains[c];
        // Gains are in decibels: 6 dB gives a factor of about 1.995, and -6 dB gives about 0.501.
        const double g = std::pow(10.0, dbGain / 20.0);
        for (int f = 0; f < nFrames; ++f) {
            int16_t s = pIn[static_cast<size_t>(f) * iStride + c];
            int16_t& out = pOutput[static_cast<size_t>(f) * iOutChannels + c];
            // A gain of exactly 0 dB copies the sample unchanged, without a round trip through
            // double.
            out = (dbGain == 0.0) ? s : Saturate<int16_t>(s * g);
        }
    }
    return 0;
}

// Always writes 16 channels of 32-bit samples at 48000 Hz. The assert expects a source at that
// rate and width.
int SyncCopySamplesMix(CAudioSamples* pSource, CAudioSamples* pDest, const uint64_t pMatrix[64]) {
    SMixPass<int32_t> mix(pSource, pDest);
    X_ASSERT(
        mix.src.sWaveFormatEx.nSamplesPerSec == 48000 && mix.src.sWaveFormatEx.wBitsPerSample == 32,
        "sLockedDescSrc.sWaveFormatEx.nSamplesPerSec == 48000 && "
        "sLockedDescSrc.sWaveFormatEx.wBitsPerSample == 32");

    double m[64];
    // Matrix entries are fixed point with 24 fraction bits: 16777216 is a gain of 1, and 8388608
    // is 0.5.
    for (int i = 0; i < 64; ++i) m[i] = static_cast<double>(pMatrix[i]) / 16777216.0;

    constexpr int kOutChannels = 16;
    // Each destination frame is 16 samples wide; only outputs below n carry signal.
    mix.BoundFrames(mix.nInChannels, kOutChannels);
    MixThroughMatrix(mix, m);
    DescribeOutput<int32_t>(mix.dst, 48000, kOutChannels, mix.nFrames);
    mix.HandBack();
    return 0;
}

int MatrixMixSamples16(CAudioSamples* pSource, CAudioSamples* pDest, const double pMatrix[64]) {
    SMixPass<int16_t> mix(pSource, pDest);
    // The destination's frames are n samples wide, matching the description set below.
    mix.BoundFrames(mix.nInChannels, mix.n);
    MixThroughMatrix(mix, pMatrix);

    // The output is described as what was written: n channels of 16-bit
    // samples at the source's rate (nothing is resampled).
    DescribeOutput<int16_t>(mix.dst, mix.src.sWaveFormatEx.nSamplesPerSec, mix.n, mix.nFrames);
    mix.HandBack();
    return 0;
}

// Each source is weighted 1/N, where N counts null entries too. The result is added onto what the
// destination already holds, so the destination is not cleared here.
int AverageMixSamples(const std::vector<CAudioSamples*>& sources, CAudioSamples* pDest) {
    if (sources.empty()) return 0;
    const double w = 1.0 / static_cast<double>(sources.size());
    SSamplesDescription last{};
    bool bAny = false;
    for (CAudioSamples* pSource : sources) {
        if (!pSource) continue;
        // Each source is waited for in turn, and its description and bounds are taken separately.
        SMixPass<int16_t> mix(pSource, pDest);
        const int n = mix.n;
        mix.BoundFrames(n, n);
        for (int f = 0; f < mix.nFrames; ++f) {
            const int16_t* in = mix.InFrame(f);
            int16_t* out = mix.OutFrame(f);
            double sum = 0;
            // All of a frame's channels are summed, and that same weighted sum is added to every
            // output channel. Example: two sources and a stereo frame (100, 300) add 0.5 * 400 =
            // 200 to both outputs.
            for (int k = 0; k < n; ++k) sum += in[k];
            const double s = w * sum;
            // The sum is cut toward zero before saturating: 32700 + 100.6 gives 32767, and -3.7
            // gives -3.
            for (int k = 0; k < n; ++k) out[k] = Saturate<int16_t>(std::trunc(out[k] + s));
        }
        // Only read completion is signalled per source. Unlike HandBack, no reference is released
        // here.
        pSource->SignalReadCompletion();
        last = mix.src;
        bAny = true;
    }
    if (bAny) {
        // The description comes from the last non-null source: its rate, its channel count capped
        // at 8, and its sample count.
        SSamplesDescription dst = CopyDescription(pDest);
        DescribeOutput<int16_t>(dst, last.sWaveFormatEx.nSamplesPerSec,
                                std::min<int>(last.sWaveFormatEx.nChannels, 8), last.nSamples);
        pDest->SetDescription(&dst);
    }
    // Write completion is signalled even when every source was null and no description was set.
    pDest->SignalWriteCompletion();
    return 0;
}

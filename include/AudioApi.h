// Level meter, channel gains and channel mixers over audio blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "MediaBuffer.h"

// Level array of VUMeter: 129 ints for at most 32 channels.
constexpr int VU_MAX_CHANNELS = 32;
constexpr int VU_LEVEL_COUNT = 1 + 4 * VU_MAX_CHANNELS;
constexpr int VU_CHANNELS = 0;       // number of channels measured
constexpr int VU_MEAN_DB = 1;        // + channel: mean level in dB
constexpr int VU_MEAN = 33;          // + channel: mean absolute sample value
constexpr int VU_PEAK_DB = 65;       // + channel: peak level in dB
constexpr int VU_PEAK = 97;          // + channel: peak absolute sample value
constexpr int VU_SILENCE_DB = -120;  // the level of a value of 0

// Reference levels of the meter (0 dB).
extern const double g_dbVUMeanRef16;
extern const double g_dbVUMeanRef32;
extern const double g_dbVUPeakRef16;
extern const double g_dbVUPeakRef32;

// dB of an absolute level against a reference, rounded to the nearest
// integer (halves away from zero); 0 gives VU_SILENCE_DB.
int LevelToDecibel(uint32_t ulValue, double dbReference);

int ResetVUMeter(int* piLevels, bool bResetCount, bool bResetChannels);

// Mean and peak absolute value per channel of a 16- or 32-bit block, in dB
// and as values. Takes and gives back its own read and reference; the
// caller must hold a read on the block.
int VUMeter(CAudioSamples* pSamples, int* piLevels);

// 16-bit source to outChannels 16-bit channels, each with its gain in dB
// (exactly 0 copies), clipped to the 16-bit range. Touches no count.
int ApplyChannelGains(CAudioSamples* pSource, const double* pdbGains, int16_t* pOutput,
                      int iOutChannels);

// Matrices: 8 x 8, row = output channel, column = input channel.
// SyncCopySamplesMix: 48 kHz 32-bit source, coefficients in 24-bit fixed
// point (16777216 = 1.0), 16-channel 32-bit output. MatrixMixSamples16: 16-bit
// source and output, double coefficients. Both consume one read and one
// reference of the source and one write and one reference of the destination.
int SyncCopySamplesMix(CAudioSamples* pSource, CAudioSamples* pDest, const uint64_t pMatrix[64]);
int MatrixMixSamples16(CAudioSamples* pSource, CAudioSamples* pDest, const double pMatrix[64]);

// Adds the average of each frame's channels of every 16-bit source to the
// destination (which is not cleared first). Consumes one read of each source
// and one write of the destination.
int AverageMixSamples(const std::vector<CAudioSamples*>& sources, CAudioSamples* pDest);

// The constant tables of ATSC A/52 that the decoder uses: frame sizes, the
// bit allocation tables, quantiser levels, coefficient scales and the window.
#pragma once

#include <cstdint>

namespace ac3 {

// Frame size code (0..37) → bit rate in kbit/s, and frame size in 16-bit words
// by sample-rate code (0 48 kHz, 1 44.1 kHz, 2 32 kHz).
extern const int kBitRate[38];
extern const int kFrameWords[3][38];
extern const int kSampleRate[3];

// Channels by acmod, full-bandwidth only.
extern const int kFbwChannels[8];

// Bit allocation: slow decay, fast decay, slow gain, dB per bit, floor, fast gain.
extern const int kSlowDecay[4];
extern const int kFastDecay[4];
extern const int kSlowGain[4];
extern const int kDbPerBit[4];
extern const int kFloor[8];
extern const int kFastGain[8];
// Band start bins and sizes, bin → band, log addition, hearing threshold by
// sample-rate code, and the bit allocation pointer table.
extern const uint8_t kBandStart[50];
extern const uint8_t kBandSize[50];
extern const uint8_t kMaskTab[256];
extern const uint8_t kLogAdd[256];
extern const uint16_t kHearingThreshold[3][50];
extern const uint8_t kBapTab[64];

// Quantiser levels of the symmetric classes (pointers 1 to 5) and the
// mantissa widths of the asymmetric ones (pointers 6 to 15; 0 for grouped).
extern const double kLevels3[3];
extern const double kLevels5[5];
extern const double kLevels7[7];
extern const double kLevels11[11];
extern const double kLevels15[15];
extern const uint8_t kMantissaBits[16];

// 2^-(15 + e) for exponents e = 0..24: a Q15 mantissa to a coefficient.
extern const double kExpScale[25];

// Rematrixing band bins [first, last].
extern const int kRematrixBands[4][2];

// The window of the inverse transform: 256 values of a Kaiser-Bessel-derived
// window with alpha 5 (the first half of the 512-point window).
const double* Window();

// Down-mix levels by cmixlev and surmixlev code.
extern const double kCentreMix[4];
extern const double kSurroundMix[4];

}  // namespace ac3

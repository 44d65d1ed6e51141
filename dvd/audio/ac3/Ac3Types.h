// Records of one AC-3 frame as the decoder parses it: the sync information,
// the bit stream information and the audio block fields that carry from
// block to block, plus the per-channel exponent, pointer and coefficient arrays.
#pragma once

#include <cstdint>

namespace ac3 {

inline constexpr int kMaxFbw = 5;       // full-bandwidth channels
inline constexpr int kLfe = 5;          // slot of the LFE channel
inline constexpr int kCpl = 6;          // slot of the coupling channel
inline constexpr int kSlots = 7;        // 5 full-bandwidth, LFE, coupling
inline constexpr int kOutChannels = 6;  // coefficient and PCM channels (LFE at 5)
inline constexpr int kBins = 256;
inline constexpr int kBlocks = 6;
inline constexpr int kFrameSamples = kBins * kBlocks;      // 1536 per channel
inline constexpr int kFrameBytes = kFrameSamples * 2 * 2;  // stereo s16: 6144
inline constexpr int kMaxCplSubbands = 18;
inline constexpr int kBands = 50;

// Exponent strategies.
enum ExpStrategy { kReuse = 0, kD15 = 1, kD25 = 2, kD45 = 3 };
// Delta bit allocation modes.
enum DeltaMode { kDeltaReuse = 0, kDeltaNew = 1, kDeltaNone = 2, kDeltaReserved = 3 };

// syncinfo after the sync word.
struct SyncInfo {
    int crc1 = 0;
    int sampleRateCode = 0;  // fscod: 0 48 kHz, 1 44.1 kHz, 2 32 kHz, 3 reserved
    int sampleRate = 48000;
    int frameSizeCode = 0;  // frmsizecod
    int frameWords = 0;     // 16-bit words in the frame, sync word included
    int bitRate = 0;        // kbit/s
};

// bsi: every field of the bit stream information.
struct Bsi {
    int bsid = 0, bsmod = 0, acmod = 0, nfchans = 0;
    int cmixlev = 0, surmixlev = 0, dsurmod = 0, lfeon = 0;
    int dialnorm = 0, compre = 0, compr = 0, langcode = 0, langcod = 0;
    int audprodie = 0, mixlevel = 0, roomtyp = 0;
    int dialnorm2 = 0, compr2e = 0, compr2 = 0, langcod2e = 0, langcod2 = 0;
    int audprodi2e = 0, mixlevel2 = 0, roomtyp2 = 0;
    int copyrightb = 0, origbs = 0;
    int timecod1e = 0, timecod1 = 0, timecod2e = 0, timecod2 = 0;
    int addbsie = 0, addbsil = 0;
    uint8_t addbsi[64] = {};
};

// Delta bit allocation of one channel.
struct DeltaAllocation {
    int mode = kDeltaNone;
    int nseg = 0;
    int offset[8] = {};
    int length[8] = {};
    int ba[8] = {};
};

// audblk fields. Those A/52 lets a block reuse keep the previous block's
// values; the rest are read in every block.
struct AudioBlock {
    int blksw[kMaxFbw] = {};
    int dithflag[kMaxFbw] = {};
    int dynrnge = 0, dynrng = 0, dynrng2e = 0, dynrng2 = 0;

    // Coupling strategy.
    int cplinu = 0;
    int chincpl[kMaxFbw] = {};
    int phsflginu = 0;
    int cplbegf = 0, cplendf = 0;
    int ncplsubnd = 0, ncplbnd = 0;
    int cplbndstrc[kMaxCplSubbands] = {};
    int cplstrtmant = 0, cplendmant = 0;
    // Coupling coordinates (as sent) and phase flags.
    int cplcoe[kMaxFbw] = {};
    int mstrcplco[kMaxFbw] = {};
    int cplcoexp[kMaxFbw][kMaxCplSubbands] = {};
    int cplcomant[kMaxFbw][kMaxCplSubbands] = {};
    int phsflg[kMaxCplSubbands] = {};

    int rematstr = 0;
    int rematflg[4] = {};

    // Exponent strategies by slot (kLfe: lfeexpstr, kCpl: cplexpstr), bandwidth codes.
    int expstr[kSlots] = {};
    int chbwcod[kMaxFbw] = {};
    int gainrng[kMaxFbw] = {};
    // Exponent codes as sent: the absolute first exponent and the 7-bit groups.
    int absexp[kSlots] = {};
    int ngrps[kSlots] = {};
    uint8_t expgrp[kSlots][kBins] = {};

    // Bit allocation parameters.
    int sdcycod = 0, fdcycod = 0, sgaincod = 0, dbpbcod = 0, floorcod = 0;
    int csnroffst = 0;
    int fsnroffst[kSlots] = {};
    int fgaincod[kSlots] = {};
    int cplfleak = 0, cplsleak = 0;
    DeltaAllocation delta[kSlots];  // full-bandwidth and coupling slots

    // Mantissa range of each slot: [start, end).
    int start[kSlots] = {};
    int end[kSlots] = {};

    // What this block changed: whether bit allocation runs, and for which slots.
    bool newAllocation = false;
    bool reallocate[kSlots] = {};
};

// Per-slot arrays that the later steps fill.
struct ChannelArrays {
    int8_t exp[kSlots][kBins] = {};
    uint8_t bap[kSlots][kBins] = {};
    double cplmant[kBins] = {};  // coupling mantissas (Q15 units)
    double coef[kOutChannels][kBins] = {};
};

}  // namespace ac3

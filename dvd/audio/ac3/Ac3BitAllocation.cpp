// AC-3 parametric bit allocation.
#include "audio/ac3/Ac3BitAllocation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "audio/ac3/Ac3Tables.h"

namespace ac3 {

namespace {

// Adds two log-domain values: the larger one plus a table correction, indexed by half their
// difference and capped at 255.
int LogAdd(int a, int b) {
    const int c = a - b;
    const int address = std::min(std::abs(c) >> 1, 255);
    return c >= 0 ? a + kLogAdd[address] : b + kLogAdd[address];
}

// Below bin 7, the value jumps to 384 when the next band is exactly 256 higher, and falls by 64
// when the next band is lower. From 7 to 19 the jump is to 320. From bin 20 on, it always decays
// by 128, never below 0.
int LowComp(int a, int b0, int b1, int bin) {
    if (bin < 7) {
        if (b0 + 256 == b1)
            a = 384;
        else if (b0 > b1)
            a = std::max(0, a - 64);
    } else if (bin < 20) {
        if (b0 + 256 == b1)
            a = 320;
        else if (b0 > b1)
            a = std::max(0, a - 64);
    } else {
        a = std::max(0, a - 128);
    }
    return a;
}

}  // namespace

void AllocateChannel(const AllocationParams& p, const int8_t* exp, uint8_t* bap) {
    // The whole array is zeroed, so entries outside [start, end) read 0, and an empty range
    // returns all zeros.
    std::memset(bap, 0, kBins);
    if (p.end <= p.start) return;
    const int start = p.start, end = p.end;

    int psd[kBins];
    // Exponent 0 gives 3072; each exponent step lowers the density by 128, so 24 gives 0.
    for (int bin = start; bin < end; ++bin) psd[bin] = 3072 - (exp[bin] << 7);

    // Integrate the density over the bands.
    int bndpsd[kBands] = {};
    // Starts in the band that holds mantissa start, which may begin partway through that band, and
    // stops after the band that holds end - 1.
    int j = start, k = kMaskTab[start], lastbin;
    do {
        lastbin = std::min(kBandStart[k] + kBandSize[k], end);
        bndpsd[k] = psd[j++];
        for (; j < lastbin; ++j) bndpsd[k] = LogAdd(bndpsd[k], psd[j]);
        ++k;
    } while (end > lastbin);

    // Excitation.
    const int bndstrt = kMaskTab[start];
    const int bndend = kMaskTab[end - 1] + 1;
    int excite[kBands] = {};
    // The leaks start from the coupling values given in p, and from 0 otherwise.
    int fastleak = p.fastleak, slowleak = p.slowleak;
    int begin;
    // Low-frequency compensation applies only when the range starts in band 0.
    if (bndstrt == 0) {
        int lowcomp = LowComp(0, bndpsd[0], bndpsd[1], 0);
        excite[0] = bndpsd[0] - p.fgain - lowcomp;
        lowcomp = LowComp(lowcomp, bndpsd[1], bndpsd[2], 1);
        excite[1] = bndpsd[1] - p.fgain - lowcomp;
        begin = 7;
        for (int bin = 2; bin < 7; ++bin) {
            // With bndend 7, band 7 lies outside the range, so bin 6 does not update lowcomp from
            // it.
            const bool next = bndend != 7 || bin != 6;
            if (next) lowcomp = LowComp(lowcomp, bndpsd[bin], bndpsd[bin + 1], bin);
            fastleak = bndpsd[bin] - p.fgain;
            slowleak = bndpsd[bin] - p.sgain;
            excite[bin] = fastleak - lowcomp;
            // The early phase stops at the first band whose density is not above the next band's;
            // the leak phase then starts at the following band.
            if (next && bndpsd[bin] <= bndpsd[bin + 1]) {
                begin = bin + 1;
                break;
            }
        }
        // Compensation continues up to band 22 or the range end, whichever comes first.
        for (int bin = begin; bin < std::min(bndend, 22); ++bin) {
            if (bndend != 7 || bin != 6)
                lowcomp = LowComp(lowcomp, bndpsd[bin], bndpsd[bin + 1], bin);
            fastleak = std::max(fastleak - p.fdecay, bndpsd[bin] - p.fgain);
            slowleak = std::max(slowleak - p.sdecay, bndpsd[bin] - p.sgain);
            excite[bin] = std::max(fastleak - lowcomp, slowleak);
        }
        begin = 22;
    } else {
        begin = bndstrt;
    }
    // Bands from 22 on, or all bands when the range starts above 0, use only the leaks.
    for (int bin = begin; bin < bndend; ++bin) {
        fastleak = std::max(fastleak - p.fdecay, bndpsd[bin] - p.fgain);
        slowleak = std::max(slowleak - p.sdecay, bndpsd[bin] - p.sgain);
        excite[bin] = std::max(fastleak, slowleak);
    }

    // Masking curve.
    int mask[kBands] = {};
    for (int bin = bndstrt; bin < bndend; ++bin) {
        // Below the knee, the excitation rises by a quarter of the gap.
        if (bndpsd[bin] < p.dbknee) excite[bin] += (p.dbknee - bndpsd[bin]) >> 2;
        // The mask never drops below the hearing threshold for this sample rate.
        mask[bin] = std::max(excite[bin], int(kHearingThreshold[p.fscod][bin]));
    }

    // Delta bit allocation.
    if (p.delta && p.delta->mode == kDeltaNew) {
        int band = 0;
        for (int seg = 0; seg <= p.delta->nseg; ++seg) {
            // Each segment's offset counts on from the end of the previous segment; bands past
            // kBands are ignored.
            band += p.delta->offset[seg];
            const int ba = p.delta->ba[seg];
            // Codes 0..3 give -512..-128 and codes 4..7 give +128..+512, so the adjustment is
            // never zero.
            const int delta = ba >= 4 ? (ba - 3) << 7 : (ba - 4) << 7;
            for (int i = 0; i < p.delta->length[seg] && band < kBands; ++i) mask[band++] += delta;
        }
    }

    // Pointers.
    int i = start;
    j = kMaskTab[start];
    do {
        lastbin = std::min(kBandStart[j] + kBandSize[j], end);
        // Clipped at 0, kept to bits 5..12 (a multiple of 32 up to 8160), and then the floor is
        // added back.
        int m = mask[j] - p.snroffset - p.floor;
        if (m < 0) m = 0;
        m &= 0x1fe0;
        m += p.floor;
        for (; i < lastbin; ++i) {
            // With psd 3072 and m 2048, the address is 1024 >> 5 = 32; the result is clamped to
            // the table's 64 entries.
            const int address = std::clamp((psd[i] - m) >> 5, 0, 63);
            bap[i] = kBapTab[address];
        }
        ++j;
    } while (end > lastbin);
}

void ac3_bit_allocate(const Bsi& bsi, int fscod, const AudioBlock& b, ChannelArrays& a) {
    // Without a new allocation, the previous block's pointers stay in arrays.
    if (!b.newAllocation) return;
    const int nfchans = bsi.nfchans;

    bool allZero = b.csnroffst == 0;
    for (int ch = 0; ch < nfchans; ++ch) allZero &= b.fsnroffst[ch] == 0;
    if (b.cplinu) allZero &= b.fsnroffst[kCpl] == 0;
    if (bsi.lfeon) allZero &= b.fsnroffst[kLfe] == 0;
    // With every SNR offset at 0, all pointers become 0 and no mantissa gets bits.
    if (allZero) {
        std::memset(a.bap, 0, sizeof(a.bap));
        return;
    }

    AllocationParams p;
    p.fscod = fscod;
    p.sdecay = kSlowDecay[b.sdcycod];
    p.fdecay = kFastDecay[b.fdcycod];
    p.sgain = kSlowGain[b.sgaincod];
    p.dbknee = kDbPerBit[b.dbpbcod];
    p.floor = kFloor[b.floorcod];
    auto run = [&](int slot) {
        if (!b.reallocate[slot]) return;  // its pointers stand
        p.start = b.start[slot];
        p.end = b.end[slot];
        p.fgain = kFastGain[b.fgaincod[slot]];
        // csnroffst 15 with fsnroffst 0 gives 0; csnroffst 16 with fsnroffst 2 gives ((1 << 4) +
        // 2) << 2 = 72.
        p.snroffset = (((b.csnroffst - 15) << 4) + b.fsnroffst[slot]) << 2;
        p.coupling = slot == kCpl;
        // cplfleak 0 gives 768, and each further step adds 256.
        p.fastleak = p.coupling ? (b.cplfleak << 8) + 768 : 0;
        p.slowleak = p.coupling ? (b.cplsleak << 8) + 768 : 0;
        // The LFE channel has no delta allocation.
        p.delta = slot == kLfe ? nullptr : &b.delta[slot];
        AllocateChannel(p, a.exp[slot], a.bap[slot]);
    };
    for (int ch = 0; ch < nfchans; ++ch) run(ch);
    if (b.cplinu) run(kCpl);
    if (bsi.lfeon) run(kLfe);
}

}  // namespace ac3

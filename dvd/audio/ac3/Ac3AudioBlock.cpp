// Parsing of AC-3 audio blocks (everything before the mantissas).
#include "audio/ac3/Ac3AudioBlock.h"

namespace ac3 {

namespace {

// Number of exponent groups for a strategy over count mantissas after the
// first exponent (full-bandwidth channels) or over count mantissas (coupling).
int FbwGroups(int strategy, int endmant) {
    // For a full-bandwidth end of 253: kD15 gives 252 / 3 = 84 groups, kD25 gives 255 / 6 = 42,
    // and any other strategy gives 261 / 12 = 21.
    switch (strategy) {
    case kD15:
        return (endmant - 1) / 3;
    case kD25:
        return (endmant - 1 + 3) / 6;
    default:
        return (endmant - 1 + 9) / 12;
    }
}

// Strategy 1 divides by 3, 2 by 6 and 3 by 12. It is called only when the coupling strategy is not
// reuse.
int CplGroups(int strategy, int count) { return count / (3 << (strategy - 1)); }

bool ParseCouplingStrategy(BitReader& bits, const Bsi& bsi, AudioBlock& b) {
    b.cplinu = int(bits.Get(1));
    // When coupling is off, every channel's coupling flag is cleared, not just those of the
    // current channel count.
    if (!b.cplinu) {
        for (int ch = 0; ch < kMaxFbw; ++ch) b.chincpl[ch] = 0;
        return true;
    }
    for (int ch = 0; ch < bsi.nfchans; ++ch) b.chincpl[ch] = int(bits.Get(1));
    // Phase flags exist only in acmod 2.
    b.phsflginu = bsi.acmod == 2 ? int(bits.Get(1)) : 0;
    b.cplbegf = int(bits.Get(4));
    b.cplendf = int(bits.Get(4));
    // If cplbegf is more than cplendf + 2, the count falls below 1 and the block is refused.
    b.ncplsubnd = 3 + b.cplendf - b.cplbegf;
    if (b.ncplsubnd < 1) return false;
    b.ncplbnd = b.ncplsubnd;
    b.cplbndstrc[0] = 0;
    for (int s = 1; s < b.ncplsubnd; ++s) {
        // Each set structure bit merges a subband into the band before it, removing one band.
        b.cplbndstrc[s] = int(bits.Get(1));
        b.ncplbnd -= b.cplbndstrc[s];
    }
    // cplbegf 0 starts at mantissa 37; cplendf 0 ends at 37 + 36 = 73.
    b.cplstrtmant = 37 + 12 * b.cplbegf;
    b.cplendmant = 37 + 12 * (b.cplendf + 3);
    return true;
}

void ParseCouplingCoordinates(BitReader& bits, const Bsi& bsi, AudioBlock& b) {
    bool any = false;
    for (int ch = 0; ch < bsi.nfchans; ++ch) {
        // Cleared for every channel, so a channel outside coupling never keeps stale coordinate
        // flags.
        b.cplcoe[ch] = 0;
        if (!b.chincpl[ch]) continue;
        b.cplcoe[ch] = int(bits.Get(1));
        if (!b.cplcoe[ch]) continue;
        any = true;
        b.mstrcplco[ch] = int(bits.Get(2));
        for (int bnd = 0; bnd < b.ncplbnd; ++bnd) {
            b.cplcoexp[ch][bnd] = int(bits.Get(4));
            b.cplcomant[ch][bnd] = int(bits.Get(4));
        }
    }
    // Phase flags are read only when this block sent coordinates for some channel.
    if (bsi.acmod == 2 && b.phsflginu && any) {
        for (int bnd = 0; bnd < b.ncplbnd; ++bnd) b.phsflg[bnd] = int(bits.Get(1));
    }
}

void ParseDelta(BitReader& bits, DeltaAllocation& d) {
    d.nseg = int(bits.Get(3));
    // nseg codes 0..7 give one to eight segments.
    for (int s = 0; s <= d.nseg; ++s) {
        d.offset[s] = int(bits.Get(5));
        d.length[s] = int(bits.Get(4));
        d.ba[s] = int(bits.Get(3));
    }
}

}  // namespace

bool ac3_parse_audblk(BitReader& bits, const Bsi& bsi, int blockIndex, AudioBlock& b) {
    const int nfchans = bsi.nfchans;
    for (int ch = 0; ch < nfchans; ++ch) b.blksw[ch] = int(bits.Get(1));
    for (int ch = 0; ch < nfchans; ++ch) b.dithflag[ch] = int(bits.Get(1));
    // When not sent, dynrng keeps the previous block's value.
    if ((b.dynrnge = int(bits.Get(1)))) b.dynrng = int(bits.Get(8));
    // acmod 0 carries a second dynamic range word for its second channel.
    if (bsi.acmod == 0) {
        if ((b.dynrng2e = int(bits.Get(1)))) b.dynrng2 = int(bits.Get(8));
    }

    // Coupling strategy and coordinates.
    if (bits.Get(1)) {
        if (!ParseCouplingStrategy(bits, bsi, b)) return false;
    } else if (blockIndex == 0) {
        b.cplinu = 0;
        for (int ch = 0; ch < kMaxFbw; ++ch) b.chincpl[ch] = 0;
    }
    if (b.cplinu) ParseCouplingCoordinates(bits, bsi, b);

    // Rematrixing.
    if (bsi.acmod == 2) {
        b.rematstr = int(bits.Get(1));
        if (b.rematstr) {
            // Rematrixing bands shrink when coupling starts low: cplbegf 0 leaves 2, cplbegf 1 or
            // 2 leaves 3, otherwise there are 4.
            int bands = 4;
            if (b.cplinu && b.cplbegf == 0)
                bands = 2;
            else if (b.cplinu && b.cplbegf <= 2)
                bands = 3;
            for (int r = 0; r < 4; ++r) b.rematflg[r] = r < bands ? int(bits.Get(1)) : 0;
        }
    }

    // Exponent strategies and bandwidth.
    b.expstr[kCpl] = b.cplinu ? int(bits.Get(2)) : kReuse;
    for (int ch = 0; ch < nfchans; ++ch) b.expstr[ch] = int(bits.Get(2));
    b.expstr[kLfe] = bsi.lfeon ? int(bits.Get(1)) : kReuse;
    for (int ch = 0; ch < nfchans; ++ch) {
        if (b.expstr[ch] == kReuse) continue;
        if (b.chincpl[ch]) {
            // A coupled channel's own mantissas end where coupling starts.
            b.end[ch] = b.cplstrtmant;
        } else {
            b.chbwcod[ch] = int(bits.Get(6));
            // Codes above 60 are refused. Code 60 ends at 37 + 3 * 72 = 253, and code 0 ends at
            // 73.
            if (b.chbwcod[ch] > 60) return false;
            b.end[ch] = 37 + 3 * (b.chbwcod[ch] + 12);
        }
        b.start[ch] = 0;
        // Only recomputed with new exponents; a reused strategy keeps the previous block's groups.
        b.ngrps[ch] = FbwGroups(b.expstr[ch], b.end[ch]);
    }

    // Exponents.
    if (b.cplinu && b.expstr[kCpl] != kReuse) {
        b.start[kCpl] = b.cplstrtmant;
        b.end[kCpl] = b.cplendmant;
        b.absexp[kCpl] = int(bits.Get(4));
        // Coupling from mantissa 37 to 73 with strategy 1 gives 36 / 3 = 12 groups.
        b.ngrps[kCpl] = CplGroups(b.expstr[kCpl], b.cplendmant - b.cplstrtmant);
        for (int g = 0; g < b.ngrps[kCpl]; ++g) b.expgrp[kCpl][g] = uint8_t(bits.Get(7));
    }
    for (int ch = 0; ch < nfchans; ++ch) {
        if (b.expstr[ch] == kReuse) continue;
        b.absexp[ch] = int(bits.Get(4));
        for (int g = 0; g < b.ngrps[ch]; ++g) b.expgrp[ch][g] = uint8_t(bits.Get(7));
        b.gainrng[ch] = int(bits.Get(2));
    }
    if (bsi.lfeon && b.expstr[kLfe] != kReuse) {
        b.start[kLfe] = 0;
        b.end[kLfe] = 7;
        // The LFE always spans mantissas 0..7 in two groups.
        b.ngrps[kLfe] = 2;
        b.absexp[kLfe] = int(bits.Get(4));
        b.expgrp[kLfe][0] = uint8_t(bits.Get(7));
        b.expgrp[kLfe][1] = uint8_t(bits.Get(7));
    }

    // Bit allocation parameters.
    bool changed = false;  // parameters shared by every slot
    bool leak = false;
    if (bits.Get(1)) {
        changed = true;
        b.sdcycod = int(bits.Get(2));
        b.fdcycod = int(bits.Get(2));
        b.sgaincod = int(bits.Get(2));
        b.dbpbcod = int(bits.Get(2));
        b.floorcod = int(bits.Get(3));
    }
    if (bits.Get(1)) {
        changed = true;
        b.csnroffst = int(bits.Get(6));
        if (b.cplinu) {
            b.fsnroffst[kCpl] = int(bits.Get(4));
            b.fgaincod[kCpl] = int(bits.Get(3));
        }
        for (int ch = 0; ch < nfchans; ++ch) {
            b.fsnroffst[ch] = int(bits.Get(4));
            b.fgaincod[ch] = int(bits.Get(3));
        }
        if (bsi.lfeon) {
            b.fsnroffst[kLfe] = int(bits.Get(4));
            b.fgaincod[kLfe] = int(bits.Get(3));
        }
    }
    // The leak initialisation exists only with coupling and affects only the coupling slot.
    if (b.cplinu && bits.Get(1)) {
        leak = true;
        b.cplfleak = int(bits.Get(3));
        b.cplsleak = int(bits.Get(3));
    }

    // Delta bit allocation: absent in the first block means none.
    if (bits.Get(1)) {
        changed = true;
        // Zeroed so slots not read this block hold a defined value.
        int mode[kSlots] = {};
        if (b.cplinu) mode[kCpl] = int(bits.Get(2));
        for (int ch = 0; ch < nfchans; ++ch) mode[ch] = int(bits.Get(2));
        // A reused allocation keeps the previous mode and segments.
        for (int s = 0; s < kSlots; ++s) {
            // A mode other than new or reuse becomes none; slots not in use are left untouched.
            if ((s < nfchans || (s == kCpl && b.cplinu)) && mode[s] != kDeltaReuse)
                b.delta[s].mode = mode[s] == kDeltaNew ? kDeltaNew : kDeltaNone;
        }
        // The coupling segments come before the channels' segments in the stream.
        if (b.cplinu && mode[kCpl] == kDeltaNew) ParseDelta(bits, b.delta[kCpl]);
        for (int ch = 0; ch < nfchans; ++ch) {
            if (mode[ch] == kDeltaNew) ParseDelta(bits, b.delta[ch]);
        }
    } else if (blockIndex == 0) {
        for (auto& d : b.delta) d.mode = kDeltaNone;
    }

    // Skip field.
    if (bits.Get(1)) {
        const int skipl = int(bits.Get(9));
        // skipl counts bytes, so it is multiplied by 8 to give bits.
        bits.Skip(size_t(skipl) * 8);
    }
    b.newAllocation = changed || leak;
    // A slot is allocated again when the shared parameters changed, when it got new exponents, or,
    // for coupling, when it got new leaks. newAllocation is true when any slot needs it.
    for (int s = 0; s < kSlots; ++s) {
        b.reallocate[s] = changed || b.expstr[s] != kReuse || (s == kCpl && leak);
        b.newAllocation |= b.reallocate[s];
    }
    // Reads past the end are caught only here, so fields read after an overrun are unreliable, and
    // the false result says so.
    return !bits.Overrun();
}

}  // namespace ac3

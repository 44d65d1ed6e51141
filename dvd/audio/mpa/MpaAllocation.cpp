// Layer I and layer II bit allocation and scale factors.
#include "MpaAllocation.h"

#include <algorithm>

namespace mpa {

// The first subband both channels share. Joint stereo (mode 1) turns mode extension 0..3 into 4,
// 8, 12 or 16. Single channel and every other mode give 32, so no subband is shared.
int JointStereoBound(const FrameHeader& h) {
    if (h.channels == 1) return 32;
    return h.mode == 1 ? h.modeExtension * 4 + 4 : 32;
}

void ReadLayer1SideInfo(BitReader& br, const FrameHeader& h, SideInfo& si) {
    si.channels = h.channels;
    si.sblimit = 32;
    si.bound = JointStereoBound(h);
    const int nch = si.channels;
    // All 32 allocations come before any scale factor. A 4-bit value a of 1..14 means a + 1 bits
    // per sample, so a = 3 gives 4 bits. Both 0 and the forbidden 15 give no samples.
    for (int sb = 0; sb < 32; ++sb) {
        if (sb < si.bound) {
            for (int ch = 0; ch < nch; ++ch) {
                int a = static_cast<int>(br.Read(4));
                si.quant[ch][sb] =
                    static_cast<int8_t>(a == 15 ? 0 : (a ? a + 1 : 0));  // 15 is forbidden
            }
        } else {
            // At and above the bound, one allocation serves both channels, so both rows get the
            // same bit count.
            int a = static_cast<int>(br.Read(4));
            si.quant[0][sb] = si.quant[1][sb] = static_cast<int8_t>(a == 15 ? 0 : (a ? a + 1 : 0));
        }
    }
    // Scale factors are read only where a channel has bits, and each 6-bit index selects one of
    // the 64 multipliers. Unallocated subbands get 0.
    const float* sf = ScaleFactors();
    for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < nch; ++ch)
            si.scale[ch][0][sb] = si.quant[ch][sb] ? sf[br.Read(6)] : 0.0f;
}

bool ChooseLayer2Table(const FrameHeader& h, AllocTableId& id) {
    // LSF streams take their own table whatever the bit rate, so this branch returns true even for
    // bitrate index 0.
    if (h.lsf) {
        id = kAllocLsf;
        return true;
    }
    if (h.bitrateIndex == 0) return false;
    // By the bit rate per channel, also for the pairs of bit rate and mode
    // the standard leaves out (224 kbit/s and up single channel, 32, 48, 56
    // and 80 kbit/s stereo), which real files carry.
    const int perChannel = h.bitrate / h.channels;
    // Example: 128 kbit/s stereo at 44100 Hz is 64 per channel and takes table A. 192 kbit/s
    // stereo is 96 per channel and takes B at 44100 Hz but A at 48000 Hz. 64 kbit/s stereo at
    // 32000 Hz is 32 per channel and takes D.
    if (perChannel <= 48)
        id = h.sampleRate == 32000 ? kAllocD : kAllocC;
    else if (perChannel <= 80)
        id = kAllocA;
    else
        id = h.sampleRate == 48000 ? kAllocA : kAllocB;
    return true;
}

bool ReadLayer2SideInfo(BitReader& br, const FrameHeader& h, SideInfo& si) {
    AllocTableId id;
    if (!ChooseLayer2Table(h, id)) return false;
    const AllocTable& t = AllocationTable(id);
    si.channels = h.channels;
    si.sblimit = t.sblimit;
    // The clamp keeps si.bound at or below si.sblimit, so the requantiser's shared branch sees the
    // same bound.
    si.bound = std::min(JointStereoBound(h), t.sblimit);
    const int nch = si.channels;
    for (int sb = 0; sb < t.sblimit; ++sb) {
        if (sb < si.bound) {
            // Each allocation is t.nbal[sb] bits wide and maps through the table to a quantisation
            // class, or to -1 for allocation 0.
            for (int ch = 0; ch < nch; ++ch) si.quant[ch][sb] = t.quant[sb][br.Read(t.nbal[sb])];
        } else {
            si.quant[0][sb] = si.quant[1][sb] = t.quant[sb][br.Read(t.nbal[sb])];
        }
    }
    // Subbands from sblimit to 31 are marked -1 in both channel rows, so they read as unallocated.
    for (int ch = 0; ch < 2; ++ch)
        for (int sb = t.sblimit; sb < 32; ++sb) si.quant[ch][sb] = -1;

    // The scfsi values follow all allocations, 2 bits per allocated subband and channel. Shared
    // subbands still carry one per channel, because each channel has its own scale factors.
    int scfsi[2][32] = {};
    for (int sb = 0; sb < t.sblimit; ++sb)
        for (int ch = 0; ch < nch; ++ch)
            if (si.quant[ch][sb] >= 0) scfsi[ch][sb] = static_cast<int>(br.Read(2));

    const float* sf = ScaleFactors();
    for (int sb = 0; sb < t.sblimit; ++sb) {
        for (int ch = 0; ch < nch; ++ch) {
            float* s = nullptr;
            float v[3] = {0.0f, 0.0f, 0.0f};
            if (si.quant[ch][sb] >= 0) {
                // scfsi sets how many 6-bit factors follow and which parts share them. With 0
                // there are three. With 1, parts 0 and 1 share the first. With 2, one serves all.
                // With 3, part 0 stands alone and parts 1 and 2 share the second.
                switch (scfsi[ch][sb]) {
                case 0:
                    v[0] = sf[br.Read(6)];
                    v[1] = sf[br.Read(6)];
                    v[2] = sf[br.Read(6)];
                    break;
                case 1:
                    v[0] = v[1] = sf[br.Read(6)];
                    v[2] = sf[br.Read(6)];
                    break;
                case 2:
                    v[0] = v[1] = v[2] = sf[br.Read(6)];
                    break;
                default:
                    v[0] = sf[br.Read(6)];
                    v[1] = v[2] = sf[br.Read(6)];
                    break;
                }
            }
            // Unallocated subbands keep v at zero, so all three parts are overwritten with 0
            // instead of keeping an earlier frame's values.
            for (int part = 0; part < 3; ++part) {
                s = &si.scale[ch][part][sb];
                *s = v[part];
            }
        }
    }
    return true;
}

}  // namespace mpa

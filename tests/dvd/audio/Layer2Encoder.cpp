// Test-only layer II encoder.
#include "Layer2Encoder.h"

#include <stdexcept>

#include "EncoderParts.h"
#include "audio/mpa/MpaAllocation.h"
#include "audio/mpa/MpaHeader.h"

namespace mpatest {

// The allocation table is chosen from the parsed header. The table's sblimit caps both the
// subbands that are coded and the joint-stereo bound.
std::vector<uint8_t> EncodeLayer2(const std::vector<int16_t>& pcm, const Layer2Options& o) {
    const int nch = o.channels;
    const uint32_t header = HeaderWord(2, o.sampleRate, nch, o.bitrateIndex, o.jointBound, o.crc);
    const mpa::FrameHeader h = mpa::ParseHeader(header);
    mpa::AllocTableId id;
    if (!mpa::ChooseLayer2Table(h, id))
        throw std::runtime_error("layer II encoder: no table for this bitrate");
    const mpa::AllocTable& t = mpa::AllocationTable(id);
    const int sblimit = t.sblimit;
    const int bound = nch == 2 && o.jointBound ? std::min(o.jointBound, sblimit) : sblimit;
    const int budget = h.frameSize * 8;
    const float* sf = mpa::ScaleFactors();

    Analysis analysis[2];
    std::vector<uint8_t> out;
    const int frames = static_cast<int>(pcm.size() / nch);
    // frameNo only feeds the cycling scale factor selection.
    int frameNo = 0;
    // These vectors give 2 * 36 * 32 and 36 * 32 doubles, viewed as [ch][block][subband] and
    // [block][subband]. That layout matches AnalyseFrame's indexing with 36 blocks.
    std::vector<double> sbStore(2 * 36 * 32), sharedStore(36 * 32);
    auto sb = reinterpret_cast<double(*)[36][32]>(sbStore.data());
    auto shared = reinterpret_cast<double(*)[32]>(sharedStore.data());
    // Each frame holds 1,152 samples per channel, that is 36 blocks of 32.
    for (int f0 = 0; f0 < frames; f0 += 1152, ++frameNo) {
        AnalyseFrame(analysis, pcm, nch, f0, 36, sbStore.data());
        for (int b = 0; b < 36; ++b)
            for (int s = 0; s < 32; ++s)
                shared[b][s] = nch == 2 && s >= bound ? (sb[0][b][s] + sb[1][b][s]) / 2.0 : 0.0;

        // Scale factor index by channel, subband and part; then the selection.
        int scf[2][32][3] = {};
        int scfsi[2][32] = {};
        for (int ch = 0; ch < nch; ++ch) {
            for (int s = 0; s < sblimit; ++s) {
                // Each of the three parts covers 12 blocks and gets its own scale factor from its
                // peak.
                for (int part = 0; part < 3; ++part) {
                    double peak = 0.0;
                    for (int b = part * 12; b < part * 12 + 12; ++b)
                        peak = std::max(peak, std::fabs(sb[ch][b][s]));
                    scf[ch][s][part] = ScaleIndex(peak);
                }
                int* x = scf[ch][s];
                int sel;
                // Cycling covers all four selections across subbands, channels and frames. For
                // example, subband 1, channel 0 and frame 2 give selection 3.
                if (o.cycleScfsi)
                    sel = (s + ch + frameNo) % 4;
                else if (x[0] == x[1] && x[1] == x[2])
                    sel = 2;
                else if (x[0] == x[1])
                    sel = 1;
                else if (x[1] == x[2])
                    sel = 3;
                else
                    sel = 0;
                // A shared factor is the larger of the parts it covers (the smaller index).
                if (sel == 1) x[0] = x[1] = std::min(x[0], x[1]);
                if (sel == 2) x[0] = x[1] = x[2] = std::min({x[0], x[1], x[2]});
                if (sel == 3) x[1] = x[2] = std::min(x[1], x[2]);
                scfsi[ch][s] = sel;
            }
        }
        // scfCount gives how many 6-bit factors a selection writes: 3 for selection 0, 1 for
        // selection 2 and 2 for the other two.
        auto scfCount = [](int sel) { return sel == 0 ? 3 : sel == 2 ? 1 : 2; };

        // Greedy allocation over the table's steps.
        int alloc[2][32] = {};
        // The fixed cost is the header, the optional CRC and one nbal-wide allocation field per
        // subband read. That means both channels below the bound and one above it.
        int used = 32 + (o.crc ? 16 : 0);
        for (int s = 0; s < sblimit; ++s) used += t.nbal[s] * (s < bound ? nch : 1);
        // The cost of a class covers all 12 granules. A grouped class packs three samples into
        // q.bits, while an ungrouped one spends q.bits on each of the three.
        auto sampleBits = [&](int s, int a) {
            if (a == 0) return 0;
            const mpa::QuantClass& q = mpa::kQuantClasses[t.quant[s][a]];
            return 12 * (q.grouped ? q.bits : 3 * q.bits);
        };
        while (true) {
            int bestCh = -1, bestSb = -1, bestCost = 0;
            double best = 0.0;
            for (int s = 0; s < sblimit; ++s) {
                for (int ch = 0; ch < (s < bound ? nch : 1); ++ch) {
                    const int a = alloc[ch][s];
                    // The next allocation must still fit in nbal bits; with nbal 4, allocation 15
                    // is the last.
                    if (a + 1 >= (1 << t.nbal[s])) continue;
                    int cost = sampleBits(s, a + 1) - sampleBits(s, a);
                    // A first allocation also pays, for each channel that writes factors, a 2-bit
                    // selection plus 6 bits per factor. Above the bound that means both channels.
                    if (a == 0) {
                        const int owners = s < bound ? 1 : nch;
                        for (int c = 0; c < owners; ++c)
                            cost += 2 + 6 * scfCount(scfsi[s < bound ? ch : c][s]);
                    }
                    if (used + cost > budget) continue;
                    const double scale = sf[scf[ch][s][0]];
                    // The step is the scale factor when nothing is allocated, and otherwise the
                    // scale factor divided by the current class's level count.
                    const double step =
                        a == 0 ? scale : scale / mpa::kQuantClasses[t.quant[s][a]].levels;
                    if (step > best) {
                        best = step;
                        bestCh = ch;
                        bestSb = s;
                        bestCost = cost;
                    }
                }
            }
            if (bestCh < 0) break;
            used += bestCost;
            ++alloc[bestCh][bestSb];
        }
        if (nch == 2)
            for (int s = bound; s < sblimit; ++s) alloc[1][s] = alloc[0][s];

        BitWriter w;
        w.Put(header, 32);
        std::vector<int> crcBits;
        auto protect = [&](uint32_t v, int n) {
            for (int i = n - 1; i >= 0; --i) crcBits.push_back((v >> i) & 1);
        };
        // The CRC covers the header's low 16 bits, the allocation fields and the selection fields,
        // in that stream order, but not the scale factors.
        protect(header, 16);
        for (int s = 0; s < sblimit; ++s)
            for (int ch = 0; ch < (s < bound ? nch : 1); ++ch)
                protect(static_cast<uint32_t>(alloc[ch][s]), t.nbal[s]);
        for (int s = 0; s < sblimit; ++s)
            for (int ch = 0; ch < nch; ++ch)
                if (alloc[ch][s]) protect(static_cast<uint32_t>(scfsi[ch][s]), 2);
        if (o.crc) w.Put(Crc16(crcBits), 16);
        for (int s = 0; s < sblimit; ++s)
            for (int ch = 0; ch < (s < bound ? nch : 1); ++ch)
                w.Put(static_cast<uint32_t>(alloc[ch][s]), t.nbal[s]);
        for (int s = 0; s < sblimit; ++s)
            for (int ch = 0; ch < nch; ++ch)
                if (alloc[ch][s]) w.Put(static_cast<uint32_t>(scfsi[ch][s]), 2);
        for (int s = 0; s < sblimit; ++s) {
            for (int ch = 0; ch < nch; ++ch) {
                if (!alloc[ch][s]) continue;
                const int* x = scf[ch][s];
                // Selection 1 writes parts 0 and 2 because parts 0 and 1 share one factor.
                // Selection 3 writes parts 0 and 1 because parts 1 and 2 share one.
                switch (scfsi[ch][s]) {
                case 0:
                    w.Put(x[0], 6);
                    w.Put(x[1], 6);
                    w.Put(x[2], 6);
                    break;
                case 1:
                    w.Put(x[0], 6);
                    w.Put(x[2], 6);
                    break;
                case 2:
                    w.Put(x[0], 6);
                    break;
                default:
                    w.Put(x[0], 6);
                    w.Put(x[1], 6);
                    break;
                }
            }
        }
        for (int gr = 0; gr < 12; ++gr) {
            // Each granule spans 3 blocks, so granules 0 to 3 use part 0, 4 to 7 use part 1 and 8
            // to 11 use part 2.
            const int part = gr / 4;
            for (int s = 0; s < sblimit; ++s) {
                for (int ch = 0; ch < (s < bound ? nch : 1); ++ch) {
                    const int a = alloc[ch][s];
                    if (!a) continue;
                    const mpa::QuantClass& q = mpa::kQuantClasses[t.quant[s][a]];
                    int v[3];
                    for (int i = 0; i < 3; ++i) {
                        const int b = gr * 3 + i;
                        double x;
                        if (s < bound) {
                            x = sb[ch][b][s] / sf[scf[ch][s][part]];
                        } else {
                            // For a shared subband, the smaller index of the two channels is
                            // taken, which is the larger factor.
                            const int idx = nch == 2 ? std::min(scf[0][s][part], scf[1][s][part])
                                                     : scf[0][s][part];
                            x = shared[b][s] / sf[idx];
                        }
                        // For example, with 3 levels: x = 0 gives code 1, x = 1 gives lround(2.5)
                        // = 3, which is clamped to 2, and x = -1 gives 0.
                        const long code = std::lround((x * q.levels + (q.levels - 1)) / 2.0);
                        v[i] =
                            static_cast<int>(std::clamp(code, 0L, static_cast<long>(q.levels - 1)));
                    }
                    // The three codes are packed in base levels with v[0] lowest. For example,
                    // with 3 levels, (2, 0, 1) gives 2 + 0 + 9 = 11.
                    if (q.grouped) {
                        w.Put(static_cast<uint32_t>(v[0] + q.levels * v[1] +
                                                    q.levels * q.levels * v[2]),
                              q.bits);
                    } else {
                        for (int i = 0; i < 3; ++i) w.Put(static_cast<uint32_t>(v[i]), q.bits);
                    }
                }
            }
        }
        std::vector<uint8_t>& bytes = w.Bytes();
        // Padding with zeros makes each frame exactly frameSize bytes.
        bytes.resize(static_cast<size_t>(h.frameSize), 0);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

}  // namespace mpatest

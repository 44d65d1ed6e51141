// The AC-3 decoder: frame loop over the sync, parsing, reconstruction and
// downmix steps.
#include "audio/ac3/Ac3Decoder.h"

#include <cstring>

#include "audio/WideVectors.h"

#include "audio/ac3/Ac3AudioBlock.h"
#include "audio/ac3/Ac3BitAllocation.h"
#include "audio/ac3/Ac3BitReader.h"
#include "audio/ac3/Ac3Bsi.h"
#include "audio/ac3/Ac3Coupling.h"
#include "audio/ac3/Ac3Dither.h"
#include "audio/ac3/Ac3Exponents.h"
#include "audio/ac3/Ac3Imdct.h"
#include "audio/ac3/Ac3Mantissas.h"
#include "audio/ac3/Ac3Overlap.h"
#include "audio/ac3/Ac3Rematrix.h"
#include "audio/ac3/Ac3Sanity.h"
#include "audio/ac3/Ac3Sync.h"

namespace ac3 {

struct AC3Decoder::State {
    // The vector builds are used only when asked for and present. The Imdct gets the same request.
    explicit State(bool wideVectors)
        : wide(wideVectors && dvdaudio::WideVectorsAvailable()), imdct(wide) {}

    const bool wide;  // the 256-bit vector builds of the transform and the mix
    FrameSync sync;
    Bsi bsi;
    AudioBlock block;
    ChannelArrays arrays;
    Imdct imdct;
    Overlap overlap;
    ac3::SurroundFilter filter;
    Dither dither;
    bool error = false;
    // One block of time samples per output channel. These are rewritten for every block before the
    // downmix reads them.
    double samples[kOutChannels][kBins] = {};
    // The whole frame's interleaved stereo output. Block blk fills the kBins x 2 values from blk x
    // kBins x 2.
    int16_t output[kFrameSamples * 2] = {};

    void Reset() {
        sync.Reset();
        bsi = Bsi{};
        block = AudioBlock{};
        arrays = ChannelArrays{};
        overlap.Reset();
        filter.Reset();
        // Reseeding restarts the same dither sequence, so a decode after ac3_init repeats its
        // dither values.
        dither.Seed();
        error = false;
        std::memset(samples, 0, sizeof(samples));
        std::memset(output, 0, sizeof(output));
    }
};

AC3Decoder::AC3Decoder(bool wideVectors) : m_state(std::make_unique<State>(wideVectors)) {
    ac3_init();
}

AC3Decoder::~AC3Decoder() = default;

void AC3Decoder::ac3_init() { m_state->Reset(); }

const SyncInfo& AC3Decoder::LastSyncInfo() const { return m_state->sync.Info(); }

const Bsi& AC3Decoder::LastBsi() const { return m_state->bsi; }

const AudioBlock& AC3Decoder::LastAudioBlock() const { return m_state->block; }

bool AC3Decoder::DecodeFrame() {
    State& s = *m_state;
    // The 24 skipped bits (16 + 2 + 6) show that Frame() begins just after the sync word.
    BitReader bits(s.sync.Frame(), s.sync.FrameSize());
    bits.Skip(24);  // crc1, fscod, frmsizecod
    if (!ac3_parse_bsi(bits, s.bsi)) return false;
    const Bsi& bsi = s.bsi;
    const int fscod = s.sync.Info().sampleRateCode;
    ChannelArrays& a = s.arrays;

    for (int blk = 0; blk < kBlocks; ++blk) {
        // These are cleared for every block so that bins no later step writes reach the transform
        // as zero.
        std::memset(a.coef, 0, sizeof(a.coef));
        std::memset(a.cplmant, 0, sizeof(a.cplmant));
        if (!ac3_parse_audblk(bits, bsi, blk, s.block)) return false;
        if (!ac3_unpack_exponents(bsi, s.block, a)) return false;
        // The order matters: bit allocation needs the exponents, mantissa unpacking needs the bap
        // it produces, and decoupling needs the coupling mantissas and bap[kCpl].
        ac3_bit_allocate(bsi, fscod, s.block, a);
        if (!ac3_unpack_mantissas(bits, bsi, s.block, a, s.dither)) return false;
        ac3_decouple(bsi, s.block, a, s.dither);
        if (bsi.acmod == 2) ac3_rematrix(s.block, a);

        for (int ch = 0; ch < bsi.nfchans; ++ch) {
            // A set block switch flag selects the two short transforms. The channel's delay
            // carries the overlap across blocks and frames.
            if (s.block.blksw[ch])
                s.imdct.ShortOverlap(a.coef[ch], s.overlap.Delay(ch), s.samples[ch]);
            else
                s.imdct.LongOverlap(a.coef[ch], s.overlap.Delay(ch), s.samples[ch]);
        }
        // The LFE channel always takes the long transform.
        if (bsi.lfeon) s.imdct.LongOverlap(a.coef[kLfe], s.overlap.Delay(kLfe), s.samples[kLfe]);
        ac3_downmix(bsi, m_settings, s.samples, s.filter, s.output + blk * kBins * 2, s.wide);
        // The check runs after the block is mixed, but on failure nothing of the frame is
        // appended.
        if (!ac3_sanity_check(bsi, s.block, a)) return false;
    }
    return true;
}

int AC3Decoder::ac3_decode(const uint8_t* data, size_t length, bool* first,
                           std::vector<int16_t>& pcm) {
    State& s = *m_state;
    int produced = 0;  // bytes
    // The hook receives stereo frames: produced counts bytes, and each frame is 2 channels x 2
    // bytes. *first is cleared even when no hook is set.
    const std::function<void()> onSync = [&] {
        if (first && *first) {
            if (m_audioStart) m_audioStart(48000, produced / 4);
            *first = false;
        }
    };
    while (length > 0 && s.sync.ac3_sync_frame(data, length, onSync)) {
        // A rate error marks this frame to be skipped in the step below.
        if (s.sync.TakeRateError()) s.error = true;
        if (s.error) {
            // Left from the previous frame (or a reserved rate): skip this one.
            std::memset(s.output, 0, sizeof(s.output));
            s.error = false;
            continue;
        }
        // A failed frame sets the error flag, so the next frame collected is skipped as well.
        // Neither frame adds PCM.
        if (!DecodeFrame()) {
            s.error = true;
            continue;
        }
        // Only a frame whose six blocks all decoded is appended, as kFrameSamples x 2 values.
        pcm.insert(pcm.end(), s.output, s.output + kFrameSamples * 2);
        produced += kFrameBytes;
    }
    return produced;
}

}  // namespace ac3

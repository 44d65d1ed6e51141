// Fuzz target: blocks of arbitrary length and rate through the PCM path under
// arbitrary output words, with flushes and resets in between.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/resample/PcmPath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Besides common rates, the list has 0 and 44101, one above 44100, so Push also gets a zero
    // rate and an unusual one.
    static const int kRates[] = {48000, 44100, 32000, 96000, 16000, 22050,
                                 24000, 0,     8000,  11025, 44101};
    FuzzedDataProvider fdp(data, size);
    PcmQueue queue;
    PcmPath path(queue);
    // The output word ranges from -1 to 6.
    path.SetAudioOutput(fdp.ConsumeIntegralInRange<int>(-1, 6));
    std::vector<int16_t> block;
    for (int steps = 0; steps < 24 && fdp.remaining_bytes() > 0; ++steps) {
        // Ops 0 to 2 flush, reinitialise and drain the queue; ops 3 to 9, seven out of ten, push a
        // block.
        const int op = fdp.ConsumeIntegralInRange<int>(0, 9);
        if (op == 0) {
            path.resample_flush();
        } else if (op == 1) {
            path.resample_init();
        } else if (op == 2) {
            queue.Consume(fdp.ConsumeIntegralInRange<int>(0, PcmQueue::kCapacity));
        } else {
            const int rate = kRates[fdp.ConsumeIntegralInRange<size_t>(0, std::size(kRates) - 1)];
            const int frames = fdp.ConsumeIntegralInRange<int>(0, 8000);
            // frames*2+2 samples are frames*4+4 bytes, enough for the frames*4+3 length below.
            // Only every 97th sample takes input bytes; the rest stay zero.
            block.assign(static_cast<size_t>(frames) * 2 + 2, 0);  // room for an odd length
            for (size_t i = 0; i < block.size() && fdp.remaining_bytes() > 0; i += 97)
                block[i] = fdp.ConsumeIntegral<int16_t>();
            path.Push(fdp.ConsumeBool() ? frames * 4 : frames * 4 + 3, block.data(), rate);
        }
        // After every step the queue's count must stay within 0 and kCapacity.
        if (queue.Count() < 0 || queue.Count() > PcmQueue::kCapacity) std::abort();
    }
    return 0;
}

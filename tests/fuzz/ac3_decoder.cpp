// libFuzzer target: the AC-3 decoder over arbitrary bytes, fed in pieces
// whose sizes come from the input, with the settings varied by its first byte.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/ac3/Ac3Decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    ac3::AC3Decoder decoder;
    decoder.SetGain((data[0] & 3) * 1.5);
    decoder.SetSurroundFilter(data[0] & 4);
    const size_t piece = size_t(data[1]) * 16 + 1;
    data += 2;
    size -= 2;
    std::vector<int16_t> pcm;
    bool first = true;
    decoder.SetAudioStartHook([](int, int) {});
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = piece < size - at ? piece : size - at;
        const int bytes = decoder.ac3_decode(data + at, n, &first, pcm);
        if (bytes % 6144 != 0) __builtin_trap();
    }
    if (pcm.size() % 3072 != 0) __builtin_trap();
    return 0;
}

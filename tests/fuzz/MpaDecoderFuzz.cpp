// Fuzz target: MPEG audio bytes fed to the decoder in pieces whose sizes come
// from the end of the input; the output must stay within its buffer.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/mpa/MPADecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    const size_t pieceSeed = fdp.ConsumeIntegral<uint16_t>();
    const std::vector<uint8_t> stream = fdp.ConsumeRemainingBytes<uint8_t>();

    static MPADecoder dec;  // reset per input: MPADecInit must forget everything
    dec.MPADecInit();
    char text[32];
    dec.MPADecDescribe(text, sizeof(text), stream.data(), static_cast<int>(stream.size()));
    int samples = 0;
    dec.SetStartHook([&](int rate, int before) {
        if (rate <= 0 || before < 0 || before > MPADecoder::kOutputValues / 2) std::abort();
        samples += before;
    });
    size_t pos = 0;
    size_t piece = 1 + pieceSeed % 4096;
    while (pos < stream.size()) {
        const int n = static_cast<int>(std::min(piece, stream.size() - pos));
        int rate = 0, notify = 1;
        int bytes = dec.MPADecDecode(stream.data() + pos, n, &rate, &notify);
        if (bytes < 0 || bytes > MPADecoder::kOutputValues * 2) std::abort();
        while (dec.HasPending()) {
            bytes = dec.MPADecDecode(nullptr, 0, &rate, &notify);
            if (bytes < 0 || bytes > MPADecoder::kOutputValues * 2) std::abort();
        }
        pos += static_cast<size_t>(n);
        piece = 1 + (piece * 7 + 13) % 4096;
    }
    return 0;
}

// libFuzzer target of the subpicture decoder: the input's first bytes choose
// the frame size, the picture size, the shift and the chunk length; the rest
// is the subpicture stream, fed in chunks and overlaid after each one.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "subpicture/SubpictureDecoder.h"

namespace {

struct Size {
    int width;
    int height;
};

constexpr Size kSizes[] = {{64, 48},   {2, 2},     {17, 9},    {1, 1},
                           {160, 120}, {352, 288}, {720, 576}, {100, 31}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const Size frame = kSizes[data[0] & 7];
    const Size picture = kSizes[data[0] >> 3 & 7];
    const int shift = int8_t(data[1]);
    const size_t chunk = 1 + size_t(data[2]) * 16;
    const bool titlePalette = data[3] & 1;
    data += 4;
    size -= 4;

    SubpictureDecoder decoder;
    SubpictureSettings settings;
    settings.track = 0;
    settings.titlePalette = titlePalette;
    settings.shift = shift;
    decoder.configure(settings);
    decoder.reset_subpicture(frame.width, frame.height);

    const size_t chroma = (size_t(picture.width + 1) / 2) * (size_t(picture.height + 1) / 2);
    std::vector<uint8_t> planes(size_t(picture.width) * picture.height + 2 * chroma, 16);
    const YuvPictureView view = PackedYuv420View(planes.data(), picture.width, picture.height);
    for (size_t at = 0; at < size; at += chunk) {
        const size_t n = size - at < chunk ? size - at : chunk;
        decoder.decode_subpicture_chunk(data + at, n, 0.0);
        decoder.overlay_subpicture(view);
    }
    return 0;
}

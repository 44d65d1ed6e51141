// Fuzz target: one elementary stream through the video decoder and the
// picture output, with field handling and luma gain switched by the first byte.
#include <cstddef>
#include <cstdint>

#include "video/ByteSource.h"
#include "video/DecodeStatus.h"
#include "video/FrameStore.h"
#include "video/VideoDecoder.h"

namespace {

// Keeps the queue short so every frame passes through the whole output.
class Drain : public dvdvideo::PictureSink {
public:
    explicit Drain(dvdvideo::FrameStore& store) : m_store(store) {}
    void output_picture(const dvdvideo::FramePlanes& planes, uint32_t index) override {
        m_store.output_picture(planes, index);
        dvdvideo::OutputFrame f;
        while (m_store.TakeFrame(f)) {
        }
    }

private:
    dvdvideo::FrameStore& m_store;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    using namespace dvdvideo;
    const uint8_t mode = data[0];
    MemoryByteSource source(data + 1, size - 1, 1 + (mode & 0x3F) * 64);
    VideoDecoder decoder;
    FrameStore store(decoder.Status());
    Drain drain(store);
    decoder.SetSource(&source);
    decoder.video_bitreader_init();
    if (!decoder.OpenSequence()) return 0;
    // Keep each run small: the fuzzer's inputs may claim any size.
    if (int64_t(decoder.Geometry().codedWidth) * decoder.Geometry().codedHeight > 256 * 256)
        return 0;
    store.SetGeometry(decoder.Geometry());
    FrameStoreSettings settings;
    settings.fieldMode = (mode >> 6) & 3;
    settings.lumaAdjust = mode & 1;
    settings.lumaGain = 200;
    settings.lumaOffset = -16;
    settings.frameRate = StreamFrameRate(decoder.Sequence());
    store.SetSettings(settings);
    decoder.SetSink(&drain);
    decoder.Options().intraOnly = (mode & 2) != 0;
    decoder.DecodeToEnd();
    return 0;
}

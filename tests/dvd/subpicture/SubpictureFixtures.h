// Fixtures of the subpicture suites: subpicture units built by hand from
// indexed bitmaps, program streams with subpictures authored by spumux from
// PNG images written here, their subpicture packets, and libavcodec's dvdsub
// decoder as the reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace spufix {

// A bitmap of pixel values 0 to 3.
struct IndexedBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // row by row

    IndexedBitmap() = default;
    IndexedBitmap(int w, int h, uint8_t value = 0)
        : width(w), height(h), pixels(size_t(w) * h, value) {}
    uint8_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    void set(int x, int y, uint8_t v) { pixels[size_t(y) * width + x] = v; }
    void fill(int x, int y, int w, int h, uint8_t v);
};

// A unit as a DVD encoder lays it out: top field rows, bottom field rows,
// then a start sequence (colour, contrast, area, field offsets, start
// command) and, with stopDelay >= 0, a stop sequence pointing to itself.
struct UnitSpec {
    IndexedBitmap bitmap;
    int x = 0;
    int y = 0;
    uint16_t contrast = 0xFFF0;
    uint16_t colour = 0x3210;
    int startDelay = 0;  // 1/88 s (the decoder's reading of the delay field)
    int stopDelay = -1;  // none when negative
    // Ends every row whose last run is not transparent with the end-of-line
    // code instead of a run to the row's end.
    bool endOfLineCodes = false;
    // Bytes placed before the 0xFF of the start sequence.
    std::vector<uint8_t> extraCommands;
};

std::vector<uint8_t> BuildUnit(const UnitSpec& spec);
// The run-length codes of the rows firstRow, firstRow + 2, ... of a bitmap.
std::vector<uint8_t> EncodeField(const IndexedBitmap& bitmap, int firstRow, bool endOfLineCodes);

// Offsets of the parts of a unit built by BuildUnit.
struct UnitLayout {
    int topField = 0;
    int bottomField = 0;
    int control = 0;
    int stopSequence = -1;
};
UnitLayout LayoutOf(const UnitSpec& spec);

// ---------------------------------------------------------------------------
// spumux
// ---------------------------------------------------------------------------

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // transparent black at first

    RgbaImage() = default;
    RgbaImage(int w, int h) : width(w), height(h), rgba(size_t(w) * h * 4, 0) {}
    void fill(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
};

// Writes the image as an RGBA PNG with libavcodec's png encoder.
void WritePng(const std::string& path, const RgbaImage& image);

struct SpumuxCue {
    double start;  // seconds from the start of the streams
    double end;
    int x;
    int y;
    RgbaImage image;
};

struct SpumuxSpec {
    int width = 352;
    int height = 288;
    int frameCount = 50;  // 25 fps
    std::vector<SpumuxCue> cues;
};

// An MPEG-2 program stream (libavformat's "dvd" muxer, mpeg2video, no audio)
// with the cues multiplexed by spumux as subpicture stream 0. Cached per
// process by its spec. Throws std::runtime_error when spumux fails.
std::string SpumuxProgramStream(const SpumuxSpec& spec, const std::string& nameHint);

struct SubpicturePacket {
    int64_t pts = 0;  // 90 kHz
    std::vector<uint8_t> data;
};
// The payloads of the first subpicture stream, in file order.
std::vector<SubpicturePacket> ReadSubpicturePackets(const std::string& path);

// ---------------------------------------------------------------------------
// Reference decoder
// ---------------------------------------------------------------------------

struct ReferenceRect {
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<uint8_t> pixels;    // w x h palette indices
    std::vector<uint32_t> palette;  // ARGB
};

struct ReferenceSubtitle {
    uint32_t startMs = 0;  // after the unit's time stamp
    uint32_t endMs = 0;
    std::vector<ReferenceRect> rects;
};

// Grey palette entry i = (16 i + 8) for R, G and B: the test palette that
// both decoders are given, so a colour tells its palette index.
uint8_t TestPaletteLevel(int index);
int TestPaletteIndex(uint8_t level);

// Decodes each unit with libavcodec's dvdsub decoder, given the test palette.
// Throws when the decoder is missing or refuses a unit.
ReferenceSubtitle ReferenceDecode(const std::vector<uint8_t>& unit);

}  // namespace spufix

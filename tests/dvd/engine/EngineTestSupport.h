// Helpers of the engine tests: one title of a title set opened in the engine,
// every frame read with its PCM share, and libavcodec's decode of one stream
// of the VOB files as the black-box reference.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DvdFixtures.h"
#include "engine/MPEG2Dec.h"
#include "nav/TitleList.h"

namespace enginetest {

// The title list and the engine of one open title.
struct OpenTitle {
    dvd::TitleList list;
    dvdengine::MPEG2Dec engine;
    int result = -1;  // of MPEG2DecOpen
    double rate = 0;
    int width = 0, height = 0;
};

// Options that change nothing: no rate conversion, fields as decoded, 48 kHz
// kept, AC-3 at gain 1.0.
dvdengine::EngineOptions Neutral(int title);

std::unique_ptr<OpenTitle> Open(const std::string& ifo, const dvdengine::EngineOptions& options);

struct Frame {
    std::vector<uint8_t> y, u, v;  // coded size, chroma half each way
    int index = -1;                // bar code
};

struct Output {
    std::vector<Frame> frames;
    std::vector<int16_t> pcm;  // interleaved stereo
    int calls = 0;             // MPEG2DecNextFrame calls that gave a frame
};

// Reads up to maxFrames frames; keepPictures false keeps only the bar codes.
Output ReadAll(OpenTitle& t, int maxFrames = 100000, bool keepPictures = true);

// libavcodec's decode of the stream with this id (0xE0 video, 0x80 AC-3,
// 0xC0 MPEG audio, ...) of the files played one after another.
struct Reference {
    std::vector<Frame> frames;               // video, in display order
    std::vector<std::vector<double>> audio;  // per channel, in [-1, 1]
    int64_t firstPts = -1;                   // 90 kHz, the first packet's
};
Reference DecodeReference(const std::string& file, int streamId);

// Video time stamp (90 kHz) of the first packet of a stream id in a file.
int64_t FirstPts(const std::string& file, int streamId);

// PSNR in dB (99 when equal) of a w x h region of two planes of one stride,
// and of two whole planes of one size.
double Psnr(const uint8_t* a, const uint8_t* b, int w, int h, int stride);
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace enginetest

// Helpers of the decoder suites: opening a decoder on a fixture, picture
// buffers laid out the library's way, and the oracle: a bare libav decode,
// sws_scale and swresample loop over the same file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "FileDecoder.h"
#include "Fixtures.h"
#include "LibavOwners.h"
#include "MediaFormat.h"
#include "MediaLibrary.h"

namespace dectest {

// Brings the library up once for every suite of the program.
void EnsureLibrary();

std::unique_ptr<CFileDecoder> OpenDecoder(const std::string& path);

// A picture buffer of the library's layout: planes one after another, each
// plane `height` rows of its own line size.
struct Picture {
    SVideoFormat fmt{};
    std::vector<uint8_t> data;
    uint8_t* Plane(int i);
    const uint8_t* Plane(int i) const;
};
Picture MakePicture(int width, int height, int enumColorFormat);
// The RGB24 picture's bar-code index.
int IndexOf(const Picture& rgb24);

// Reads until a video frame arrives; returns ReadFrame's result.
int ReadVideo(CFileDecoder* dec, Picture& pic, SFrameInfo* info);

// Every decoded picture of the best video stream of a file.
struct OracleVideo {
    std::vector<qbav::FramePtr> frames;
    std::vector<double> times;  // seconds, the file's own time line
    double startTime = 0;       // container start time, seconds
};
std::shared_ptr<OracleVideo> DecodeOracleVideo(const std::string& path);

// sws_scale of the rectangle (sx, sy, sw, sh) of a frame to a dw x dh picture
// placed at (dx, dy) of a Picture of the given format (every other byte as the
// picture held it), with the library's flags.
void OracleScale(const AVFrame* frame, int sx, int sy, int sw, int sh, Picture& out, int dx, int dy,
                 int dw, int dh);

// All audio of the best audio stream, decoded and converted with a plain
// swresample context to the format (interleaved or planar blocks of
// `blockSamples`, as the library delivers them), the resampler's tail included.
std::vector<uint8_t> OracleAudio(const std::string& path, int rate, int channels, int sampleFormat,
                                 int blockSamples);

// Reads every audio block; their bytes one after another, and the block sizes.
std::vector<uint8_t> ReadAllAudio(CFileDecoder* dec, const SAudioFormat& fmt,
                                  std::vector<int>* sizes, std::vector<double>* times);

// Bytes of one sample frame (all channels).
int SampleBytes(int sampleFormat, int channels);

}  // namespace dectest

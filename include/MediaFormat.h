// Records and format tables through which hosts and the library describe
// pictures, audio blocks, decoded frames and media files.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// The library's pixel formats; -1 means none, or the source's format.
enum EColorFormat : int {
    CF_NONE = -1,
    CF_UYVY422 = 0,
    CF_YUYV422 = 1,
    CF_ARGB = 2,
    CF_RGBA = 3,
    CF_ABGR = 4,
    CF_BGRA = 5,
    CF_RGB24 = 6,
    CF_BGR24 = 7,
    CF_YUV410P = 8,
    CF_YUV411P = 9,
    CF_YUV420P = 10,
    CF_YUV422P = 11,
    CF_YUV444P = 12,
};
constexpr int CF_COUNT = 13;

// How a picture is fitted into another size.
enum EAspectMode : int {
    AM_STRETCH = 0,
    AM_FIT = 1,
    AM_FILL = 2,
};

// Fit inside: the first of the two bars that add up to d pixels. Half of d
// raised to a multiple of 4, so that offsets into subsampled colour planes
// fall on whole samples; never more than d.
inline int LetterboxFirstBar(int d) {
    if (d <= 0) return 0;
    int c = d / 2;
    if (c % 4) c += 4 - c % 4;
    if (c > d) c = (d / 2) & ~3;
    return c;
}

struct SVideoFormat {
    int iWidth;
    int iHeight;
    int iLineSize[4];
    int enumColorFormat;
    double dbAspect;  // width / height; 0 means iWidth / iHeight
};

struct SAudioFormat {
    int nSamples;          // samples per channel per block; 0 or less: no audio output
    int nSamplesPerSec;    // 0: the source's rate
    int nChannels;         // 0: the source's count
    int enumSampleFormat;  // FFmpeg sample format number
};

struct SFrameInfo {
    int iType;  // 0 nothing, 1 video, 2 audio
    double dbTime;
    SVideoFormat sVideo;
    SAudioFormat sAudio;
};

struct SFilePlayerParam {
    bool bVideo;
    bool bAudio;
    SVideoFormat sVideo;
    int iAspectMode;
};

struct SMediaFileInfo {
    SMediaFileInfo();
    SMediaFileInfo(const SMediaFileInfo&) = default;
    SMediaFileInfo& operator=(const SMediaFileInfo&) = default;

    std::string format;
    int norm;
    bool bIncludeVideo;
    int iWidth;
    int iHeight;
    int iStandardRate;
    int iStandardScale;
    int iGop;
    std::string strAspectRatio;
    int enumColorFormat;
    std::string strVideoCodecName;
    int iVideoBitRate;
    int64_t llFrameNum;
    bool bIncludeAudio;
    int iChannel;
    int iSamplesPerSec;
    int enumSampleFormat;
    std::string strAudioCodecName;
    int iAudioBitRate;
    int64_t llSampleNum;
    double dbDuration;
};

// An aspect ratio as a file's description gives it (strAspectRatio): "a:b"
// with whole a and b of at least 1, or a plain number. 0 for an empty text;
// 0 with *pMalformed set for any other text that is neither (a plain number
// of 0 or not finite included).
inline double AspectRatioFromText(const std::string& s, bool* pMalformed = nullptr) {
    if (pMalformed) *pMalformed = false;
    if (s.empty()) return 0;
    const size_t colon = s.find(':');
    if (colon != std::string::npos) {
        const std::string first = s.substr(0, colon);
        char* end = nullptr;
        const long a = std::strtol(first.c_str(), &end, 10);
        const long b = std::strtol(s.c_str() + colon + 1, nullptr, 10);
        if (first.empty() || end == nullptr || *end != 0 || a < 1 || b < 1) {
            if (pMalformed) *pMalformed = true;
            return 0;
        }
        return static_cast<double>(a) / static_cast<double>(b);
    }
    const double v = std::strtod(s.c_str(), nullptr);
    if (v == 0 || !std::isfinite(v)) {
        if (pMalformed) *pMalformed = true;
        return 0;
    }
    return v;
}

struct SMediaFileInfoEx : SMediaFileInfo {
    SMediaFileInfoEx();
    SMediaFileInfoEx(const SMediaFileInfoEx& other);
    SMediaFileInfoEx& operator=(const SMediaFileInfoEx& other);

    int iVideoPos;
    std::vector<int> vecVideoStreams;
    int iAudioPos;
    std::vector<int> vecAudioStreams;
    int iSubtitlePos;
    std::vector<int> vecSubtitleStreams;
};

// Pixel-format helpers. The layout helpers clear all four outputs first.
bool IsPackedColorFormat(int enumColorFormat);
int GetColorFormatBytesPerPixel(int enumColorFormat);
int GetColorFormatLineSizes(int enumColorFormat, int iWidth, int iLineSize[4]);
int GetColorFormatPlaneHeights(int enumColorFormat, int iHeight, int iPlaneHeight[4]);
int GetColorFormatPlaneOffsets(int x, int y, int enumColorFormat, const int iLineSize[4],
                               int iOffset[4]);
void FillColorFormatBlack(uint8_t* pPlanes[3], int enumColorFormat, const int iLineSize[3],
                          int iHeight);

// Bytes a picture buffer needs with its planes laid one after another, each
// plane taking iHeight rows of its own line size.
int64_t GetPictureBufferSize(int iHeight, const int iLineSize[4]);

// EColorFormat <-> AVPixelFormat (as int). Unknown values give AV_PIX_FMT_NONE / -1.
int ColorFormatToPixelFormat(int enumColorFormat);
int PixelFormatToColorFormat(int iPixelFormat);
// Sample formats 0 to 10 pass to FFmpeg unchanged; any other value as none (-1).
int SampleFormatToAV(int enumSampleFormat);

// Frame-rate codes 0 to 10.
int GetFrameRateFromCode(int iCode, char* szText, int* piNum, int* piDen);
int GetFrameRateCode(int iNum, int iDen);
int GetAudioSamplesPerFrame(int iCode, int iSamples[5], bool* pbConstant);

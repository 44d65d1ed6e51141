/*
 * Maps the library's color format codes to and from libav pixel formats and describes picture
 * memory for each format: line sizes from the width, plane heights from the height, then byte
 * offsets of a pixel and a total buffer size from those line sizes. It can also paint a picture
 * black. The file defines the constructors and copy of the media file info structures. A fixed
 * frame-rate table turns a rate code into its text, its rational rate and its per-frame audio
 * sample counts.
 */
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

#include "MediaFormat.h"

SMediaFileInfo::SMediaFileInfo()
    : norm(3),
      bIncludeVideo(false),
      iWidth(0),
      iHeight(0),
      iStandardRate(0),
      iStandardScale(0),
      iGop(0),
      enumColorFormat(CF_NONE),
      iVideoBitRate(0),
      llFrameNum(0),
      bIncludeAudio(false),
      iChannel(0),
      iSamplesPerSec(0),
      enumSampleFormat(-1),
      iAudioBitRate(0),
      llSampleNum(0),
      dbDuration(0) {}

SMediaFileInfoEx::SMediaFileInfoEx() : iVideoPos(-1), iAudioPos(-1), iSubtitlePos(-1) {}

// Delegates to the default constructor first so the stream positions are set before assignment
// overwrites them.
SMediaFileInfoEx::SMediaFileInfoEx(const SMediaFileInfoEx& other) : SMediaFileInfoEx() {
    *this = other;
}

// The self-assignment guard matters because the vectors are cleared before copying, which would
// otherwise empty the source lists too. Refilling after the clear leaves exactly other's entries,
// with nothing kept from the previous contents.
SMediaFileInfoEx& SMediaFileInfoEx::operator=(const SMediaFileInfoEx& other) {
    if (this == &other) return *this;
    SMediaFileInfo::operator=(other);
    iVideoPos = other.iVideoPos;
    iAudioPos = other.iAudioPos;
    iSubtitlePos = other.iSubtitlePos;
    vecVideoStreams.clear();
    vecAudioStreams.clear();
    vecSubtitleStreams.clear();
    for (int i : other.vecVideoStreams) vecVideoStreams.push_back(i);
    for (int i : other.vecAudioStreams) vecAudioStreams.push_back(i);
    for (int i : other.vecSubtitleStreams) vecSubtitleStreams.push_back(i);
    return *this;
}

// The packed formats form one contiguous range of codes; planar and unknown codes fall outside it.
bool IsPackedColorFormat(int f) { return f >= CF_UYVY422 && f <= CF_BGR24; }

int GetColorFormatBytesPerPixel(int f) {
    // The table is indexed by the format code itself; planar or unknown codes return 0 instead of
    // reading it.
    static const int kBytes[8] = {2, 2, 4, 4, 4, 4, 3, 3};
    return IsPackedColorFormat(f) ? kBytes[f] : 0;
}

// Chroma samples per row are rounded up: libswscale writes the last, partial
// pair or quad of an odd width.
int GetColorFormatLineSizes(int f, int w, int ls[4]) {
    ls[0] = ls[1] = ls[2] = ls[3] = 0;
    switch (f) {
    case CF_UYVY422:
    case CF_YUYV422:
        // Four bytes cover each pair of pixels, with the width rounded up, so w=5 gives 4*3=12.
        ls[0] = 4 * ((w + 1) / 2);
        break;
    case CF_ARGB:
    case CF_RGBA:
    case CF_ABGR:
    case CF_BGRA:
    case CF_RGB24:
    case CF_BGR24:
        ls[0] = GetColorFormatBytesPerPixel(f) * w;
        break;
    case CF_YUV410P:
    case CF_YUV411P:
        ls[0] = w;
        // A width of 10 gives (10+3)/4 = 3 chroma bytes per row.
        ls[1] = ls[2] = (w + 3) / 4;
        break;
    case CF_YUV420P:
    case CF_YUV422P:
        ls[0] = w;
        ls[1] = ls[2] = (w + 1) / 2;
        break;
    case CF_YUV444P:
        ls[0] = ls[1] = ls[2] = w;
        break;
    default:
        break;
    }
    // Always returns 0; an unknown format shows only as all-zero line sizes.
    return 0;
}

int GetColorFormatPlaneHeights(int f, int h, int ph[4]) {
    ph[0] = ph[1] = ph[2] = ph[3] = 0;
    // Plane 0 gets the full height for every format, packed and unknown included. Chroma heights
    // truncate, so h=5 in YUV420P gives 2.
    ph[0] = h;
    switch (f) {
    case CF_YUV410P:
        ph[1] = ph[2] = h / 4;
        break;
    case CF_YUV420P:
        ph[1] = ph[2] = h / 2;
        break;
    case CF_YUV411P:
    case CF_YUV422P:
    case CF_YUV444P:
        ph[1] = ph[2] = h;
        break;
    default:
        break;
    }
    return 0;
}

// Packed formats use one plane, so RGB24 at x=2, y=1 with ls[0]=30 gives 2*3+30 = 36. Plane 3's
// offset stays 0.
int GetColorFormatPlaneOffsets(int x, int y, int f, const int ls[4], int off[4]) {
    off[0] = off[1] = off[2] = off[3] = 0;
    if (IsPackedColorFormat(f)) {
        off[0] = x * GetColorFormatBytesPerPixel(f) + y * ls[0];
        return 0;
    }
    off[0] = x + y * ls[0];
    for (int i = 1; i <= 2; ++i) {
        switch (f) {
        case CF_YUV410P:
            off[i] = x / 4 + (ls[i] * y) / 4;
            break;
        case CF_YUV411P:
            off[i] = x / 4 + ls[i] * y;
            break;
        case CF_YUV420P:
            off[i] = x / 2 + (ls[i] * y) / 2;
            break;
        case CF_YUV422P:
            off[i] = x / 2 + ls[i] * y;
            break;
        case CF_YUV444P:
            off[i] = x + ls[i] * y;
            break;
        default:
            break;
        }
    }
    return 0;
}

int64_t GetPictureBufferSize(int h, const int ls[4]) {
    if (h <= 0) return 0;
    int64_t size = 0;
    // Each of the first three planes is counted at the full height h, and negative line sizes
    // count as 0, so h=4 with ls {8,4,4} gives 64.
    for (int i = 0; i < 3; ++i) size += static_cast<int64_t>(h) * (ls[i] > 0 ? ls[i] : 0);
    return size;
}

namespace {

// Repeats a 4-byte word across iWordsPerRow words of each row. Rows start iLineSize bytes apart,
// so bytes past the last word are left unchanged.
void FillWords(uint8_t* p, int iWordsPerRow, int iLineSize, int h, const uint8_t word[4]) {
    for (int y = 0; y < h; ++y) {
        uint8_t* row = p + static_cast<int64_t>(y) * iLineSize;
        for (int x = 0; x < iWordsPerRow; ++x) std::memcpy(row + 4 * x, word, 4);
    }
}

}  // namespace

void FillColorFormatBlack(uint8_t* planes[3], int f, const int ls[3], int h) {
    // A missing plane 0 or a non-positive height writes nothing. An unknown format also returns
    // without writing.
    if (h <= 0 || !planes || !planes[0]) return;
    static const uint8_t kUyvy[4] = {0x80, 0x10, 0x80, 0x10};
    static const uint8_t kYuyv[4] = {0x10, 0x80, 0x10, 0x80};
    static const uint8_t kAlphaFirst[4] = {0xFF, 0, 0, 0};
    static const uint8_t kAlphaLast[4] = {0, 0, 0, 0xFF};
    int chromaRows = 0;
    switch (f) {
    case CF_UYVY422:
        FillWords(planes[0], ls[0] / 4, ls[0], h, kUyvy);
        return;
    case CF_YUYV422:
        FillWords(planes[0], ls[0] / 4, ls[0], h, kYuyv);
        return;
    case CF_ARGB:
    case CF_ABGR:
        FillWords(planes[0], ls[0] / 4, ls[0], h, kAlphaFirst);
        return;
    case CF_RGBA:
    case CF_BGRA:
        FillWords(planes[0], ls[0] / 4, ls[0], h, kAlphaLast);
        return;
    case CF_RGB24:
    case CF_BGR24:
        std::memset(planes[0], 0, static_cast<size_t>(h) * ls[0]);
        return;
    case CF_YUV410P:
        chromaRows = h / 4;
        break;
    case CF_YUV420P:
        chromaRows = h / 2;
        break;
    case CF_YUV411P:
    case CF_YUV422P:
    case CF_YUV444P:
        chromaRows = h;
        break;
    default:
        return;
    }
    // Planar formats fill the luma plane over h rows and each chroma plane over its own row count.
    // Null chroma planes are skipped.
    std::memset(planes[0], 16, static_cast<size_t>(h) * ls[0]);
    for (int i = 1; i <= 2; ++i)
        if (planes[i]) std::memset(planes[i], 128, static_cast<size_t>(chromaRows) * ls[i]);
}

int ColorFormatToPixelFormat(int f) {
    switch (f) {
    case CF_UYVY422:
        return AV_PIX_FMT_UYVY422;
    case CF_YUYV422:
        return AV_PIX_FMT_YUYV422;
    case CF_ARGB:
        return AV_PIX_FMT_ARGB;
    case CF_RGBA:
        return AV_PIX_FMT_RGBA;
    case CF_ABGR:
        return AV_PIX_FMT_ABGR;
    case CF_BGRA:
        return AV_PIX_FMT_BGRA;
    case CF_RGB24:
        return AV_PIX_FMT_RGB24;
    case CF_BGR24:
        return AV_PIX_FMT_BGR24;
    case CF_YUV410P:
        return AV_PIX_FMT_YUV410P;
    case CF_YUV411P:
        return AV_PIX_FMT_YUV411P;
    case CF_YUV420P:
        return AV_PIX_FMT_YUV420P;
    case CF_YUV422P:
        return AV_PIX_FMT_YUV422P;
    case CF_YUV444P:
        return AV_PIX_FMT_YUV444P;
    default:
        return AV_PIX_FMT_NONE;
    }
}

// The YUVJ variants fold into the same codes, so mapping YUVJ420P here and back with
// ColorFormatToPixelFormat yields AV_PIX_FMT_YUV420P.
int PixelFormatToColorFormat(int p) {
    switch (p) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
        return CF_YUV420P;
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
        return CF_YUV422P;
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P:
        return CF_YUV444P;
    case AV_PIX_FMT_YUV410P:
        return CF_YUV410P;
    case AV_PIX_FMT_YUV411P:
        return CF_YUV411P;
    case AV_PIX_FMT_YUYV422:
        return CF_YUYV422;
    case AV_PIX_FMT_UYVY422:
        return CF_UYVY422;
    case AV_PIX_FMT_RGB24:
        return CF_RGB24;
    case AV_PIX_FMT_BGR24:
        return CF_BGR24;
    case AV_PIX_FMT_ARGB:
        return CF_ARGB;
    case AV_PIX_FMT_RGBA:
        return CF_RGBA;
    case AV_PIX_FMT_ABGR:
        return CF_ABGR;
    case AV_PIX_FMT_BGRA:
        return CF_BGRA;
    default:
        return CF_NONE;
    }
}

// Codes 0 through 10 pass through unchanged as the libav sample format value; anything else
// becomes AV_SAMPLE_FMT_NONE.
int SampleFormatToAV(int s) { return (s >= 0 && s <= 10) ? s : AV_SAMPLE_FMT_NONE; }

namespace {

// One rate code's row: display text, rate as iNum/iDen, and five per-frame audio sample counts.
struct SFrameRateRow {
    const char* szText;
    int iNum;
    int iDen;
    int iSamples[5];
};

const SFrameRateRow kFrameRates[] = {
    {"12", 12, 1, {4000, 4000, 4000, 4000, 4000}},
    {"15", 15, 1, {3200, 3200, 3200, 3200, 3200}},
    {"23.98", 24000, 1001, {2002, 2002, 2002, 2002, 2002}},
    {"24", 24, 1, {2000, 2000, 2000, 2000, 2000}},
    {"25", 25, 1, {1920, 1920, 1920, 1920, 1920}},
    {"29.97", 30000, 1001, {1608, 1600, 1600, 1600, 1600}},
    {"30", 30, 1, {1600, 1600, 1600, 1600, 1600}},
    {"48", 48, 1, {1000, 1000, 1000, 1000, 1000}},
    {"50", 50, 1, {960, 960, 960, 960, 960}},
    {"59.94", 60000, 1001, {804, 800, 800, 800, 800}},
    {"60", 60, 1, {800, 800, 800, 800, 800}},
};
constexpr int kFrameRateCount = sizeof(kFrameRates) / sizeof(kFrameRates[0]);

}  // namespace

// szText must hold at least 10 bytes, since the text is written with that bound. An out-of-range
// code writes a fixed placeholder, returns -1 and leaves piNum and piDen untouched. Null outputs
// are skipped.
int GetFrameRateFromCode(int iCode, char* szText, int* piNum, int* piDen) {
    if (iCode < 0 || iCode >= kFrameRateCount) {
        if (szText) std::snprintf(szText, 10, "%s", "UnKnow");
        return -1;
    }
    const SFrameRateRow& row = kFrameRates[iCode];
    if (szText) std::snprintf(szText, 10, "%s", row.szText);
    if (piNum) *piNum = row.iNum;
    if (piDen) *piDen = row.iDen;
    return 0;
}

// Matches numerator and denominator exactly, so (30000,1001) returns 5 while the unreduced
// (60000,2002) returns -1.
int GetFrameRateCode(int iNum, int iDen) {
    for (int i = 0; i < kFrameRateCount; ++i)
        if (kFrameRates[i].iNum == iNum && kFrameRates[i].iDen == iDen) return i;
    return -1;
}

// bConstant stays true only when all five counts equal the first. Code 5 reports false because its
// first count differs, while code 4 reports true. A null iSamples still lets the constancy be
// computed.
int GetAudioSamplesPerFrame(int iCode, int iSamples[5], bool* pbConstant) {
    if (iCode < 0 || iCode >= kFrameRateCount) return -1;
    const SFrameRateRow& row = kFrameRates[iCode];
    bool bConstant = true;
    for (int i = 0; i < 5; ++i) {
        if (iSamples) iSamples[i] = row.iSamples[i];
        if (row.iSamples[i] != row.iSamples[0]) bConstant = false;
    }
    if (pbConstant) *pbConstant = bConstant;
    return 0;
}

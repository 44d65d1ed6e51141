// Helpers of the "ifo" format tests: a title set opened in CFileDecoder with
// YUV 4:2:0 output at its own size, and the bar code of each picture read;
// or opened with plain libavformat calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "FileDecoder.h"
#include "Fixtures.h"
#include "IFOInfo.h"
#include "IFOOptions.h"
#include "IfoRegistry.h"
#include "LibavOwners.h"
#include "MediaLibrary.h"

namespace ifotest {

// The title opened with plain libavformat calls through the "ifo" format.
inline qbav::InputFormatPtr OpenRaw(const std::string& ifo, const IFOInfo& options) {
    InitMediaLibrary();
    AVDictionary* dict = nullptr;
    if (IFOInfoToDictionary(options, &dict) < 0) return nullptr;
    AVFormatContext* ic = nullptr;
    const int r = avformat_open_input(&ic, ifo.c_str(), IfoInputFormat(), &dict);
    av_dict_free(&dict);
    return r < 0 ? nullptr : qbav::InputFormatPtr(ic);
}

constexpr int kWidth = 352;
constexpr int kHeight = 288;

struct DecoderDeleter {
    void operator()(CFileDecoder* d) const {
        d->Close();
        delete d;
    }
};
using Decoder = std::unique_ptr<CFileDecoder, DecoderDeleter>;

// Opened by the IFO name with the options (null: a plain open); YUV 4:2:0 at
// 352x288 and 1920-sample s16 audio blocks at the source's rate. Null when it
// does not open.
inline Decoder OpenTitle(const std::string& ifo, const IFOInfo* options) {
    InitMediaLibrary();
    Decoder dec(CreateFileDecoder());
    if (!dec || dec->Open(ifo.c_str(), options) != 0) return nullptr;
    SVideoFormat v{};
    v.iWidth = kWidth;
    v.iHeight = kHeight;
    v.iLineSize[0] = kWidth;
    v.iLineSize[1] = kWidth / 2;
    v.iLineSize[2] = kWidth / 2;
    v.enumColorFormat = CF_YUV420P;
    SAudioFormat a{1920, 0, 0, 1};
    if (dec->SetOutputFormat(&v, &a, AM_STRETCH) != 0) return nullptr;
    return dec;
}

// Planes one after another, each the full height in its own line size.
struct Picture {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kWidth) * kHeight * 2);
    const uint8_t* y() const { return bytes.data(); }
    const uint8_t* u() const { return bytes.data() + kWidth * kHeight; }
    const uint8_t* v() const { return bytes.data() + kWidth * kHeight * 3 / 2; }
    int Index() const {
        return fixtures::ReadFrameIndexYUV420P(y(), kWidth, u(), kWidth / 2, v(), kWidth / 2,
                                               kWidth, kHeight);
    }
};

// The next picture (audio passed over): its time, or a negative value at the
// end or on an error.
inline double NextPicture(CFileDecoder* dec, Picture& picture) {
    for (;;) {
        SFrameInfo info{};
        if (dec->ReadFrame(picture.bytes.data(), nullptr, &info) != 0) return -1.0;
        if (info.iType == 1) return info.dbTime;
    }
}

}  // namespace ifotest

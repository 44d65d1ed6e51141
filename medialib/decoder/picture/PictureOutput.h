// The decoder's picture output: the chosen picture format and the rescaler
// that turns every decoded frame into it, following the stream when its
// frames change size or pixel format.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavutil/frame.h>
}

#include "MediaFormat.h"
#include "VideoReScalerImpl.h"

namespace filedecoder {

class PictureOutput {
public:
    // The picture format (zero sizes and colour format -1 become the
    // source's in the caller's record). iCodecPixelFormat and bFullRange
    // describe the decoder's frames. 0, or -1.
    int Setup(SVideoFormat* pVideo, int iAspectMode, const SMediaFileInfo& source,
              int iCodecPixelFormat, bool bFullRange);
    void Close();
    // A picture format is set.
    bool On() const { return m_rescaler != nullptr; }
    const SVideoFormat& Format() const { return m_out; }

    // Converts pFrame into pBuffer (planes one after another) and describes
    // it in pInfo; planes gets the plane pointers.
    void Write(const AVFrame* pFrame, double dbTime, void* pBuffer, SFrameInfo* pInfo,
               uint8_t* planes[4]);

private:
    // What the rescaler was last set up from.
    struct SScalerSource {
        int iWidth = 0, iHeight = 0, iPixelFormat = -1;
        bool bFullRange = false;
        bool operator==(const SScalerSource&) const = default;
    };

    double SourceAspect() const;

    std::unique_ptr<CVideoReScalerImpl> m_rescaler;
    SVideoFormat m_out{};
    int m_iAspectMode = AM_STRETCH;
    double m_dbRequestedAspect = 0;
    SScalerSource m_scalerSource;
    // The source as described.
    int m_iSourceWidth = 0, m_iSourceHeight = 0;
    std::string m_strSourceAspect;
};

}  // namespace filedecoder

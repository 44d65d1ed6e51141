// A decoded subtitle waiting to be shown, or on show.
#pragma once

#include <memory>

extern "C" {
#include <ass/ass.h>
#include <libavcodec/avcodec.h>
}

namespace filedecoder {

struct TrackFreer {
    void operator()(ASS_Track* p) const { ass_free_track(p); }
};
using TrackPtr = std::unique_ptr<ASS_Track, TrackFreer>;

struct SubPicture {
    SubPicture() = default;
    SubPicture(const SubPicture&) = delete;
    SubPicture& operator=(const SubPicture&) = delete;
    ~SubPicture() { avsubtitle_free(&sub); }
    double dbTime = 0;  // seconds on the decoder's clock; display times are relative to it
    AVSubtitle sub{};
    double Start() const { return dbTime + sub.start_display_time / 1000.0; }
    double End() const { return dbTime + sub.end_display_time / 1000.0; }
};
using SubPicturePtr = std::shared_ptr<SubPicture>;

}  // namespace filedecoder

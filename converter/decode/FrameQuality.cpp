// Quality of a decoded picture from the quantisers its decoder exports.
#include "decode/FrameQuality.h"

#include <cmath>

extern "C" {
#include <libavutil/video_enc_params.h>
}

namespace qbconv {

void RequestFrameQuality(AVCodecContext* dec) {
    dec->export_side_data |= AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS;
}

int DecodedFrameQuality(const AVFrame* frame) {
    if (frame->quality > 0) return frame->quality;
    const AVFrameSideData* sd = av_frame_get_side_data(frame, AV_FRAME_DATA_VIDEO_ENC_PARAMS);
    if (!sd || sd->size < sizeof(AVVideoEncParams)) return 0;
    const auto* par = reinterpret_cast<const AVVideoEncParams*>(sd->data);
    // Only the MPEG-1/2/4 and H.263 family shares the encoders' quantiser scale.
    if (par->type != AV_VIDEO_ENC_PARAMS_MPEG2) return 0;
    double sum = par->qp;
    if (par->nb_blocks) {
        sum = 0;
        for (unsigned i = 0; i < par->nb_blocks; i++)
            sum += par->qp +
                   av_video_enc_params_block(const_cast<AVVideoEncParams*>(par), i)->delta_qp;
        sum /= par->nb_blocks;
    }
    // Exported in units of half a quantiser step (2 to 62 for qscale 1 to 31).
    const double qscale = sum / 2.0;
    return qscale > 0 ? static_cast<int>(std::lrint(qscale * FF_QP2LAMBDA)) : 0;
}

}  // namespace qbconv

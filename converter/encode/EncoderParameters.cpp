// Encoder parameters from the source stream.
#include "encode/EncoderParameters.h"

#include <cstring>

#include "encode/FormatChoice.h"
#include "records/ConverterState.h"

namespace qbconv {

int FillAudioParameters(ConverterState& conv, OutputStreamEntry& ost, const AVCodecContext* dec) {
    AVCodecContext* enc = ost.encoder_context.get();
    // The decoder's rate is used only when no rate was requested; ChooseEncoderSampleRate then
    // sees the encoder, and a rate still zero or negative is fatal.
    if (!enc->sample_rate) enc->sample_rate = dec->sample_rate;
    ChooseEncoderSampleRate(enc, ost.encoder);
    if (enc->sample_rate <= 0)
        return conv.FatalError(kStepTranscode, AVERROR(EINVAL), "ar",
                               "Invalid audio sample rate\n");
    // Timestamps count samples: at 44100 Hz the time base is 1/44100.
    enc->time_base = AVRational{1, enc->sample_rate};
    if (enc->sample_fmt == AV_SAMPLE_FMT_NONE) enc->sample_fmt = dec->sample_fmt;
    ChooseEncoderSampleFormat(enc, ost.encoder);
    int channels = enc->ch_layout.nb_channels;
    // With a channel map, its length gives the channel count when none was requested, and every
    // slot after the map up to 16 is set to -1.
    if (ost.mapped_channels) {
        if (!channels) channels = ost.mapped_channels;
        for (int i = ost.mapped_channels; i < 16; i++) ost.channel_map[i] = -1;
    } else if (!channels && dec->ch_layout.nb_channels) {
        // A source layout with unspecified order is replaced by the default layout for its channel
        // count; any other order is copied as it is.
        if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&enc->ch_layout, dec->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&enc->ch_layout, &dec->ch_layout);
        channels = enc->ch_layout.nb_channels;
    }
    if (channels <= 0)
        return conv.FatalError(
            kStepTranscode, AVERROR(EINVAL), "ac",
            "Unable to find an appropriate channel layout for requested number of channel\n");
    // Any layout that is not native order, or whose count differs from the chosen count, becomes
    // the default layout for that count. Mapping two channels with no layout requested ends here
    // with the default two-channel layout.
    if (enc->ch_layout.order != AV_CHANNEL_ORDER_NATIVE || enc->ch_layout.nb_channels != channels) {
        av_channel_layout_uninit(&enc->ch_layout);
        av_channel_layout_default(&enc->ch_layout, channels);
    }
    return 0;
}

int FillVideoParameters(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost,
                        const InputStreamEntry& ist) {
    AVCodecContext* enc = ost.encoder_context.get();
    const AVCodecContext* dec = ist.decoder_context.get();
    const AVFormatContext* oc = lists.output_files[ost.output_file]->ctx.get();
    if (enc->pix_fmt == AV_PIX_FMT_NONE) enc->pix_fmt = dec->pix_fmt;
    ChooseEncoderPixelFormat(enc, ost.encoder);
    if (enc->pix_fmt == AV_PIX_FMT_NONE)
        return conv.FatalError(kStepTranscode, AVERROR(EINVAL), "pix_fmt",
                               "Video pixel format is unknown, stream cannot be encoded\n");
    // Width and height are taken together from the decoder when either is zero.
    if (!enc->width || !enc->height) {
        enc->width = dec->width;
        enc->height = dec->height;
    }
    // With no rate requested, the stream's r_frame_rate is used, and 25/1 when that has a zero
    // part.
    if (!ost.frame_rate.num) {
        ost.frame_rate = ist.stream->r_frame_rate;
        if (!ost.frame_rate.num || !ost.frame_rate.den) ost.frame_rate = AVRational{25, 1};
    }
    // The rate moves to the nearest one the encoder lists unless it is to be kept. Asking 24/1
    // from a list holding 24000/1001 and 25/1 yields 24000/1001.
    if (ost.encoder->supported_framerates && !ost.keep_frame_rate)
        ost.frame_rate = ost.encoder->supported_framerates[av_find_nearest_q_idx(
            ost.frame_rate, ost.encoder->supported_framerates)];
    // One tick per frame: 30000/1001 fps gives a time base of 1001/30000.
    enc->time_base = AVRational{ost.frame_rate.den, ost.frame_rate.num};
    enc->framerate = ost.frame_rate;
    // Warns when a tick is under 1 ms (above 1000 fps) and frames are kept at constant rate,
    // either by video_sync 1 or by video_sync -1 with a muxer lacking AVFMT_VARIABLE_FPS.
    if (av_q2d(enc->time_base) < 0.001 &&
        (conv.video_sync == 1 ||
         (conv.video_sync == -1 && !(oc->oformat->flags & AVFMT_VARIABLE_FPS))))
        av_log(const_cast<AVFormatContext*>(oc), AV_LOG_WARNING,
               "Frame rate very high for a muxer not effciciently supporting it.\nPlease consider "
               "specifiying a lower "
               "framerate, a different muxer or -vsync 2\n");
    return 0;
}

int FillSubtitleParameters(ConverterState& conv, OutputStreamEntry& ost,
                           const AVCodecContext* dec) {
    AVCodecContext* enc = ost.encoder_context.get();
    // Subtitle times are kept in microseconds.
    enc->time_base = AV_TIME_BASE_Q;
    if (!enc->width) {
        enc->width = dec->width;
        enc->height = dec->height;
    }
    // The copy gets one extra zeroed byte so the header text ends in a terminator; any header the
    // encoder held is freed first.
    if (dec->subtitle_header && dec->subtitle_header_size > 0) {
        av_freep(&enc->subtitle_header);
        enc->subtitle_header = static_cast<uint8_t*>(av_mallocz(dec->subtitle_header_size + 1));
        if (!enc->subtitle_header)
            return conv.Fail(kStepTranscode, AVERROR(ENOMEM), "", "Out of memory");
        std::memcpy(enc->subtitle_header, dec->subtitle_header, dec->subtitle_header_size);
        enc->subtitle_header_size = dec->subtitle_header_size;
    }
    return 0;
}

}  // namespace qbconv

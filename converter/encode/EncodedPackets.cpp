// Encoder output to the muxer.
#include "encode/EncodedPackets.h"

#include "codec/QualityStats.h"
#include "encode/VideoStats.h"
#include "records/ConverterState.h"
#include "transcode/StreamCopy.h"

namespace qbconv {

// Loops until avcodec_receive_packet asks for input or reports end of stream; both end with 0, and
// any other error is recorded as fatal. Each packet is rescaled, counted in the tally and the
// converter's byte totals, and then written.
int WriteEncodedPackets(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost,
                        AVPacket* pkt, FILE* passLog, PacketTally* tally) {
    AVCodecContext* enc = ost.encoder_context.get();
    AVFormatContext* oc = lists.output_files[ost.output_file]->ctx.get();
    for (;;) {
        const int err = avcodec_receive_packet(enc, pkt);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return 0;
        if (err < 0) {
            const char* what = enc->codec_type == AVMEDIA_TYPE_AUDIO ? "Audio encoding failed\n"
                                                                     : "Video encoding failed\n";
            return conv.FatalError(kStepTranscode, err, "", "%s", what);
        }
        // The encoder's pass statistics text is written once per received packet, before the
        // packet goes to the muxer.
        if (passLog && enc->stats_out) std::fputs(enc->stats_out, passLog);
        av_packet_rescale_ts(pkt, enc->time_base, ost.stream->time_base);
        tally->packets++;
        tally->bytes += pkt->size;
        tally->lastSize = pkt->size;
        if (enc->codec_type == AVMEDIA_TYPE_VIDEO)
            conv.video_bytes += pkt->size;
        else if (enc->codec_type == AVMEDIA_TYPE_AUDIO)
            conv.audio_bytes += pkt->size;
        // Read before the packet is written and unreferenced, because the packet's data is gone
        // after av_packet_unref.
        ost.coded_frame = ReadCodedFrameStats(pkt);
        // Kept because av_packet_unref resets pkt->size, and the statistics below need the size
        // after that.
        const int64_t size = pkt->size;
        const int w = WriteOutputPacket(conv, oc, pkt, ost);
        av_packet_unref(pkt);
        if (w < 0) return w;
        // Only video packets with a non-empty payload reach the statistics file, and only when a
        // file name is set.
        if (!conv.stats_file_name.empty() && size > 0 && enc->codec_type == AVMEDIA_TYPE_VIDEO) {
            const int s = WriteVideoStatistics(conv, ost, size);
            if (s < 0) return s;
        }
    }
}

}  // namespace qbconv

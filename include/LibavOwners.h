// Owners of libav objects for the whole tree: one deleter template over the
// libav free functions, and the owning pointers made from it.
#pragma once

#include <memory>
#include <type_traits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace qbav {

namespace detail {
template <typename Fn>
struct FreeArgument;
template <typename R, typename A>
struct FreeArgument<R (*)(A)> {
    using type = A;
};
}  // namespace detail

// Releases an object with Free: a free function that takes the object's
// address (and clears it) gets the address, any other gets the pointer.
template <auto Free>
struct AVDeleter {
    template <typename T>
    void operator()(T* p) const {
        using Argument = typename detail::FreeArgument<decltype(Free)>::type;
        if constexpr (std::is_same_v<Argument, T**>)
            Free(&p);
        else
            Free(p);
    }
};

// Closes the output's file unless the muxer opens none of its own, then
// frees the context.
inline void CloseOutputFormat(AVFormatContext* c) {
    if (c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
    avformat_free_context(c);
}

// Frees a codec context under the media library's codec lock (g_csCodecLock),
// which serialises opening and closing codecs across the process; defined by
// the media library.
void FreeCodecContextLocked(AVCodecContext** pp);

using InputFormatPtr = std::unique_ptr<AVFormatContext, AVDeleter<&avformat_close_input>>;
// A context that has opened nothing: an input before avformat_open_input, or
// one that only holds streams.
using FormatContextPtr = std::unique_ptr<AVFormatContext, AVDeleter<&avformat_free_context>>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, AVDeleter<&CloseOutputFormat>>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, AVDeleter<&avcodec_free_context>>;
using LockedCodecContextPtr = std::unique_ptr<AVCodecContext, AVDeleter<&FreeCodecContextLocked>>;
using BsfPtr = std::unique_ptr<AVBSFContext, AVDeleter<&av_bsf_free>>;
using PacketPtr = std::unique_ptr<AVPacket, AVDeleter<&av_packet_free>>;
using FramePtr = std::unique_ptr<AVFrame, AVDeleter<&av_frame_free>>;
using SwrPtr = std::unique_ptr<SwrContext, AVDeleter<&swr_free>>;
using SwsPtr = std::unique_ptr<SwsContext, AVDeleter<&sws_freeContext>>;
using IoPtr = std::unique_ptr<AVIOContext, AVDeleter<&avio_closep>>;
using ParserPtr = std::unique_ptr<AVCodecParserContext, AVDeleter<&av_parser_close>>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AVDeleter<&av_audio_fifo_free>>;
using GraphPtr = std::unique_ptr<AVFilterGraph, AVDeleter<&avfilter_graph_free>>;
using DictionaryPtr = std::unique_ptr<AVDictionary, AVDeleter<&av_dict_free>>;
// Memory from av_malloc.
using AlignedFloats = std::unique_ptr<float[], AVDeleter<&av_free>>;
using BytesPtr = std::unique_ptr<uint8_t[], AVDeleter<&av_free>>;

inline PacketPtr NewPacket() { return PacketPtr(av_packet_alloc()); }
inline FramePtr NewFrame() { return FramePtr(av_frame_alloc()); }

}  // namespace qbav

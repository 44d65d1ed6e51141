/*
 * Opens decoders on test files, allocates picture buffers in the library's plane-after-plane
 * layout and builds reference results straight from libav for the tests to compare against.
 * DecodeOracleVideo keeps every decoded frame with its time in seconds. OracleScale runs sws_scale
 * from a rectangle of such a frame into a rectangle of a Picture made by MakePicture, so the
 * decoder's output can be checked byte for byte. OracleAudio decodes the audio stream, converts it
 * with swresample only when a frame's format, rate or channel count differ from the request, and
 * has BlockWriter cut the samples into blocks of the requested length. ReadVideo and ReadAllAudio
 * drive CFileDecoder::ReadFrame to collect the decoder's side of the same comparison.
 */
#include "DecoderTestUtil.h"

#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace dectest {

// Calls InitMediaLibrary on every call; OpenDecoder calls it as well, so a test that only opens
// decoders need not call it first.
void EnsureLibrary() { InitMediaLibrary(); }

std::unique_ptr<CFileDecoder> OpenDecoder(const std::string& path) {
    EnsureLibrary();
    std::unique_ptr<CFileDecoder> dec(CreateFileDecoder());
    // Both a failed factory call and a nonzero Open result give a null pointer, so callers only
    // test the pointer; the decoder that failed to open is destroyed here.
    if (!dec || dec->Open(path.c_str(), nullptr) != 0) return nullptr;
    return dec;
}

uint8_t* Picture::Plane(int i) {
    int64_t off = 0;
    // Each plane takes fmt.iHeight rows of its own line size, whatever its subsampling. For
    // 320x240 YUV420P with line sizes 320, 160 and 160, plane 1 starts at 76800 and plane 2 at
    // 115200.
    for (int p = 0; p < i; ++p) off += static_cast<int64_t>(fmt.iHeight) * fmt.iLineSize[p];
    return data.data() + off;
}

// Casts away const only to reuse the offset computation; the non-const Plane writes nothing.
const uint8_t* Picture::Plane(int i) const { return const_cast<Picture*>(this)->Plane(i); }

Picture MakePicture(int width, int height, int cf) {
    Picture p;
    p.fmt.iWidth = width;
    p.fmt.iHeight = height;
    p.fmt.enumColorFormat = cf;
    p.fmt.dbAspect = 0;
    GetColorFormatLineSizes(cf, width, p.fmt.iLineSize);
    // The buffer is zero-filled, so any byte the decoder leaves untouched stays 0, which is black
    // in the RGB formats.
    p.data.assign(static_cast<size_t>(GetPictureBufferSize(height, p.fmt.iLineSize)), 0);
    return p;
}

int IndexOf(const Picture& pic) {
    // Only plane 0 and its line size are passed, so this reads the index correctly only from a
    // packed picture such as RGB24.
    return fixtures::ReadFrameIndex(pic.data.data(), pic.fmt.iLineSize[0], pic.fmt.iWidth,
                                    pic.fmt.iHeight);
}

int ReadVideo(CFileDecoder* dec, Picture& pic, SFrameInfo* info) {
    // Skips any frame whose type is not 1, the picture type. The first nonzero result is returned
    // at once, and after 100000 reads without a picture the result is -1.
    for (int i = 0; i < 100000; ++i) {
        *info = SFrameInfo{};
        int r = dec->ReadFrame(pic.data.data(), nullptr, info);
        if (r != 0 || info->iType == 1) return r;
    }
    return -1;
}

std::shared_ptr<OracleVideo> DecodeOracleVideo(const std::string& path) {
    auto out = std::make_shared<OracleVideo>();
    fixtures::BareDecoder bare(path, AVMEDIA_TYPE_VIDEO);
    const AVFormatContext* fmt = bare.Input();
    const AVRational tb = bare.Stream()->time_base;
    // start_time is in microseconds, so 2,500,000 becomes 2.5 s; a file without a start time
    // counts from 0.
    out->startTime = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time / 1e6 : 0;
    bare.Decode([&](AVFrame* frame) {
        out->times.push_back(frame->best_effort_timestamp * av_q2d(tb));
        // av_frame_clone takes its own reference, so each kept frame stays valid after the
        // callback returns.
        out->frames.emplace_back(av_frame_clone(frame));
        return true;
    });
    return out;
}

void OracleScale(const AVFrame* f, int sx, int sy, int sw, int sh, Picture& out, int dx, int dy,
                 int dw, int dh) {
    const AVPixelFormat dst =
        static_cast<AVPixelFormat>(ColorFormatToPixelFormat(out.fmt.enumColorFormat));
    const qbav::SwsPtr swsOwner(sws_getContext(sw, sh, static_cast<AVPixelFormat>(f->format), dw,
                                               dh, dst, SWS_BILINEAR, nullptr, nullptr, nullptr));
    SwsContext* sws = swsOwner.get();
    // ASSERT_NE in a void function returns from OracleScale, leaving `out` unchanged when no
    // scaler could be made.
    ASSERT_NE(sws, nullptr);
    const AVPixFmtDescriptor* sd = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
    const AVPixFmtDescriptor* dd = av_pix_fmt_desc_get(dst);
    const uint8_t* src[4] = {};
    int srcLs[4] = {};
    for (int p = 0; p < 4 && f->data[p]; ++p) {
        bool chroma = p == 1 || p == 2;
        // Chroma offsets are shifted by the source's subsampling: in YUV420P, sx = 40 starts the
        // chroma planes at column 20.
        int x = chroma ? (sx >> sd->log2_chroma_w) : sx;
        int y = chroma ? (sy >> sd->log2_chroma_h) : sy;
        src[p] = f->data[p] + y * f->linesize[p] + x;  // 8-bit planar sources only
        srcLs[p] = f->linesize[p];
    }
    uint8_t* dstp[4] = {};
    int dstLs[4] = {};
    const int packedBpp = GetColorFormatBytesPerPixel(out.fmt.enumColorFormat);
    for (int p = 0; p < 4; ++p) {
        // A zero line size marks a plane the output format does not have; its pointer stays null.
        if (out.fmt.iLineSize[p] == 0) continue;
        bool chroma = (p == 1 || p == 2) && !(dd->flags & AV_PIX_FMT_FLAG_RGB);
        // Packed formats offset by bytes per pixel, so RGB24 with dx = 68 starts 204 bytes into
        // the row. Planar chroma is shifted by the destination's subsampling, except in planar
        // RGB, whose planes are all full size.
        int x = packedBpp ? dx * packedBpp : (chroma ? (dx >> dd->log2_chroma_w) : dx);
        int y = chroma ? (dy >> dd->log2_chroma_h) : dy;
        dstp[p] = out.Plane(p) + y * out.fmt.iLineSize[p] + x;
        dstLs[p] = out.fmt.iLineSize[p];
    }
    // Slice start 0 and height sh apply to pointers already moved to (sx, sy), so only the sw x sh
    // rectangle is read and only the dw x dh rectangle at (dx, dy) is written.
    sws_scale(sws, src, srcLs, 0, sh, dstp, dstLs);
}

int SampleBytes(int sampleFormat, int channels) {
    // Bytes of one sample of every channel: S16 stereo gives 2 x 2 = 4.
    return av_get_bytes_per_sample(static_cast<AVSampleFormat>(sampleFormat)) * channels;
}

namespace {

// Appends converted samples to a planar or interleaved accumulation and cuts
// them into blocks the way the library lays them out.
struct BlockWriter {
    // bps is bytes per single sample and block is samples per channel in each output block.
    int channels, bps, block;
    bool planar;
    std::vector<std::vector<uint8_t>> planes;  // planar: one per channel; else one
    // Finished blocks, one after another; in planar form each block is all of channel 0's samples,
    // then channel 1's, and so on.
    std::vector<uint8_t> out;
    void Add(uint8_t** data, int n) {
        // n counts samples per channel: a planar source adds n * bps bytes to each channel's
        // plane, an interleaved one n * bps * channels bytes to the single plane.
        if (planar)
            for (int c = 0; c < channels; ++c)
                planes[c].insert(planes[c].end(), data[c], data[c] + n * bps);
        else
            planes[0].insert(planes[0].end(), data[0], data[0] + n * bps * channels);
    }
    void Flush(bool all) {
        for (;;) {
            // Samples per channel still buffered; plane 0 stands for every channel, since Add
            // grows all planes by the same amount.
            size_t have = planes[0].size() / (planar ? bps : bps * channels);
            // Without `all` only whole blocks leave, and the rest waits for more input. With `all`
            // the remainder leaves as one final shorter block: 2500 samples with block 1000 give
            // 1000, 1000 and 500.
            if (have == 0 || (!all && have < static_cast<size_t>(block))) return;
            size_t n = std::min<size_t>(have, block);
            for (int c = 0; c < (planar ? channels : 1); ++c) {
                size_t bytes = n * (planar ? bps : bps * channels);
                out.insert(out.end(), planes[c].begin(), planes[c].begin() + bytes);
                planes[c].erase(planes[c].begin(), planes[c].begin() + bytes);
            }
        }
    }
};

}  // namespace

std::vector<uint8_t> OracleAudio(const std::string& path, int rate, int channels, int sampleFormat,
                                 int block) {
    fixtures::BareDecoder bare(path, AVMEDIA_TYPE_AUDIO);

    // Aggregate order is channels, bytes per sample, block, planar, then the two empty buffers.
    BlockWriter w{channels, av_get_bytes_per_sample(static_cast<AVSampleFormat>(sampleFormat)),
                  block,    av_sample_fmt_is_planar(static_cast<AVSampleFormat>(sampleFormat)) != 0,
                  {},       {}};
    w.planes.resize(w.planar ? channels : 1);
    qbav::SwrPtr swrOwner;
    SwrContext* swr = nullptr;
    std::vector<uint8_t> tmp;
    auto convert = [&](AVFrame* f) {
        const bool direct = f->format == sampleFormat && f->sample_rate == rate &&
                            f->ch_layout.nb_channels == channels;
        // A frame already in the requested format, rate and channel count is copied as decoded, so
        // lossless sources compare exactly.
        if (direct) {
            w.Add(f->extended_data, f->nb_samples);
            return;
        }
        // The resampler is made once, from the first frame that needs conversion, and its input
        // settings come from that frame.
        if (!swr) {
            AVChannelLayout out{};
            av_channel_layout_default(&out, channels);
            AVChannelLayout in{};
            // A layout with unspecified order is replaced by the default layout for its channel
            // count so that swresample accepts it.
            if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                av_channel_layout_default(&in, f->ch_layout.nb_channels);
            else
                av_channel_layout_copy(&in, &f->ch_layout);
            swr_alloc_set_opts2(&swr, &out, static_cast<AVSampleFormat>(sampleFormat), rate, &in,
                                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
            swrOwner.reset(swr);
            swr_init(swr);
            av_channel_layout_uninit(&in);
        }
        // The 16 extra samples leave headroom above the estimate so that one call takes everything
        // ready.
        int cap = swr_get_out_samples(swr, f->nb_samples) + 16;
        uint8_t** data = nullptr;
        av_samples_alloc_array_and_samples(&data, nullptr, channels, cap,
                                           static_cast<AVSampleFormat>(sampleFormat), 1);
        int n = swr_convert(swr, data, cap, const_cast<const uint8_t**>(f->extended_data),
                            f->nb_samples);
        if (n > 0) w.Add(data, n);
        av_freep(&data[0]);
        av_freep(&data);
    };
    bare.Decode([&](AVFrame* frame) {
        convert(frame);
        // After each frame only whole blocks are moved out; a partial block stays buffered and
        // joins the next frame's samples.
        w.Flush(false);
        return true;
    });
    if (swr) {
        // Null input drains the resampler's delayed samples in chunks of 4096 until it returns
        // nothing, so the tail is in the result, as the header promises.
        for (;;) {
            uint8_t** data = nullptr;
            av_samples_alloc_array_and_samples(&data, nullptr, channels, 4096,
                                               static_cast<AVSampleFormat>(sampleFormat), 1);
            int n = swr_convert(swr, data, 4096, nullptr, 0);
            if (n > 0) w.Add(data, n);
            av_freep(&data[0]);
            av_freep(&data);
            if (n <= 0) break;
        }
    }
    // Writes out the remaining samples as the last, possibly shorter, block.
    w.Flush(true);
    return w.out;
}

std::vector<uint8_t> ReadAllAudio(CFileDecoder* dec, const SAudioFormat& fmt,
                                  std::vector<int>* sizes, std::vector<double>* times) {
    std::vector<uint8_t> all;
    const int frameBytes = SampleBytes(fmt.enumSampleFormat, fmt.nChannels);
    // One block of nSamples sample frames: 1920 samples of S16 stereo is 7680 bytes.
    std::vector<uint8_t> block(static_cast<size_t>(fmt.nSamples) * frameBytes);
    for (int i = 0; i < 1000000; ++i) {
        SFrameInfo info{};
        int r = dec->ReadFrame(nullptr, block.data(), &info);
        // The first nonzero result ends the loop, whether end of stream or error, and is not
        // passed on.
        if (r != 0) break;
        // Type 2 is an audio block; everything else is skipped.
        if (info.iType != 2) continue;
        if (sizes) sizes->push_back(info.sAudio.nSamples);
        if (times) times->push_back(info.dbTime);
        // Only the samples the block reports are kept, so a short last block adds just its own
        // bytes.
        all.insert(all.end(), block.begin(),
                   block.begin() + static_cast<size_t>(info.sAudio.nSamples) * frameBytes);
    }
    return all;
}

}  // namespace dectest

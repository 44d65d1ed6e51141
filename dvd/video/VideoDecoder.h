// The MPEG-1/MPEG-2 video decoder: one object per stream, fed by a
// VideoByteSource, handing finished frames in display order to a PictureSink.
#pragma once

#include <cstdint>

#include "BitReader.h"
#include "ByteSource.h"
#include "FrameBuffers.h"
#include "Headers.h"
#include "PictureDecoder.h"
#include "VideoParams.h"
#include "VlcTables.h"

namespace dvdvideo {

class VideoDecoder {
public:
    VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    void SetSource(VideoByteSource* source) { m_bits.SetSource(source); }
    void SetSink(PictureSink* sink) { m_pictures.SetSink(sink); }
    void SetMessageCallback(MessageCallback cb) { m_headers.SetMessageCallback(std::move(cb)); }

    // The decode status (see DecodeStatus.h); the engine reads and sets it.
    int& Status() { return m_status; }

    // Starts reading the source afresh.
    void video_bitreader_init() { m_bits.video_bitreader_init(); }
    // Searches and parses the first sequence header and allocates the frame
    // buffers for its size. False when none was found or its size is 0 or
    // beyond FrameGeometry::kMaxSize.
    bool OpenSequence(bool* packStartSeen = nullptr);
    // 1 when a picture header was read, 0 when none was found.
    int find_picture_header() { return m_headers.find_picture_header(); }
    void decode_picture() { m_pictures.decode_picture(); }
    // At the end of the input: hands on the last reference frame.
    bool FlushReference() { return m_pictures.FlushReference(); }
    // After a seek: no frames counted, references kept.
    void ResetPictures() { m_pictures.Reset(); }
    // The whole stream to the sink, including the last reference frame.
    // Returns the number of pictures decoded.
    int DecodeToEnd();

    const SequenceParams& Sequence() const { return m_seq; }
    const PictureParams& Picture() const { return m_pic; }
    const FrameGeometry& Geometry() const { return m_geometry; }
    PictureDecodeOptions& Options() { return m_pictures.Options(); }
    uint32_t FrameCount() const { return m_pictures.FrameCount(); }
    // MPEG-2 mismatch control of the last coefficient (on by default).
    void SetMismatchControl(bool on) { m_pictures.Blocks().SetMismatchControl(on); }

private:
    int m_status = 0;
    VlcTables m_tables;
    SequenceParams m_seq;
    PictureParams m_pic;
    FrameGeometry m_geometry;
    FrameBuffers m_buffers;
    VideoBitReader m_bits;
    VideoHeaders m_headers;
    PictureDecoder m_pictures;
};

}  // namespace dvdvideo

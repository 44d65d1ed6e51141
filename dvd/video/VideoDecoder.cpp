// The video decoder object.
#include "VideoDecoder.h"

#include "DecodeStatus.h"

namespace dvdvideo {

// Members are built in declaration order, so the status, parameters and tables that each reference
// points to exist before the reader, headers and picture decoder take them.
VideoDecoder::VideoDecoder()
    : m_bits(m_status),
      m_headers(m_bits, m_status, m_seq, m_pic),
      m_pictures(m_bits, m_headers, m_tables, m_status, m_seq, m_pic) {}

bool VideoDecoder::OpenSequence(bool* packStartSeen) {
    m_seq = SequenceParams{};
    if (!m_headers.find_sequence_header(packStartSeen)) return false;
    FrameGeometry g;
    // The geometry is checked in a local, so a refused size leaves the decoder's geometry and
    // buffers as they were.
    if (!g.FromSequence(m_seq)) return false;
    m_geometry = g;
    m_buffers.Allocate(m_geometry);
    m_pictures.SetFrames(&m_geometry, &m_buffers);
    m_pictures.Reset();
    return true;
}

int VideoDecoder::DecodeToEnd() {
    int pictures = 0;
    while (m_status < kStatusStopLevel && find_picture_header()) {
        decode_picture();
        ++pictures;
    }
    if (m_status == kStatusEndOfInput) {
        // The last reference frame goes out as a running decoder's would.
        m_status = kStatusRunning;
        FlushReference();
        if (m_status == kStatusRunning) m_status = kStatusEndOfInput;
    }
    return pictures;
}

}  // namespace dvdvideo

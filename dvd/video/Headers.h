// Start-code level parsers: sequence, GOP, picture and slice headers and all
// extensions; the picture-header search of the engine's frame loop.
#pragma once

#include <cstdint>
#include <functional>

#include "BitReader.h"
#include "VideoParams.h"

namespace dvdvideo {

// Start code values (the byte after the 0x000001 prefix).
enum StartCode : uint32_t {
    kPictureStartCode = 0x00,
    kSliceStartCodeFirst = 0x01,
    kSliceStartCodeLast = 0xAF,
    kUserDataStartCode = 0xB2,
    kSequenceHeaderCode = 0xB3,
    kExtensionStartCode = 0xB5,
    kSequenceEndCode = 0xB7,
    kGroupStartCode = 0xB8,
};

using MessageCallback = std::function<void(const char* text, int level)>;

class VideoHeaders {
public:
    static constexpr int kMaxStartCodes = 1000;

    VideoHeaders(VideoBitReader& reader, int& status, SequenceParams& seq, PictureParams& pic)
        : m_bits(reader), m_status(status), m_seq(seq), m_pic(pic) {}

    void SetMessageCallback(MessageCallback cb) { m_message = std::move(cb); }

    // After the sequence header code was consumed; returns the start code
    // that ended its extensions (unconsumed).
    uint32_t parse_sequence_header();
    uint32_t parse_extensions_and_user_data();
    void parse_picture_coding_extension();
    int skip_extra_information();
    // After a slice start code was consumed: returns the slice vertical
    // position extension and sets the quantiser scale.
    int parse_slice_header();
    // 1 when a picture header and its extensions were read, else 0.
    int find_picture_header();

    // Searches start codes up to a sequence header and parses it. True when
    // one was parsed; sets packStartSeen when a pack start code came first.
    bool find_sequence_header(bool* packStartSeen = nullptr);

    // Quantiser scale of a 5-bit code under the current picture's settings.
    int QuantiserScale(int code) const;
    int quantiser_scale() const { return m_quantiserScale; }
    void set_quantiser_scale(int q) { m_quantiserScale = q; }

private:
    void parse_sequence_extension();
    void parse_sequence_display_extension();
    void parse_quant_matrix_extension();
    void parse_picture_display_extension();
    void parse_group_of_pictures_header();
    void parse_picture_header();
    void LoadMatrix(uint8_t* a, uint8_t* b);
    void Message(const char* text, int level) {
        if (m_message) m_message(text, level);
    }

    VideoBitReader& m_bits;
    int& m_status;
    SequenceParams& m_seq;
    PictureParams& m_pic;
    MessageCallback m_message;
    int m_quantiserScale = 1;
};

}  // namespace dvdvideo

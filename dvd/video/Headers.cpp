// Start-code level parsers of the video stream.
#include "Headers.h"

#include <cstring>

#include "DecodeStatus.h"
#include "ScanTables.h"

namespace dvdvideo {

namespace {
// Indexed by the 4-bit frame rate code. Entry 0 holds no rate.
constexpr double kFrameRates[9] = {0.0,  24000.0 / 1001.0, 24.0, 25.0, 30000.0 / 1001.0, 30.0,
                                   50.0, 60000.0 / 1001.0, 60.0};
}  // namespace

double FrameRateOfCode(int code) {
    // Codes 0 and 9 to 15 give 0.0, which StreamFrameRate treats as 25.
    if (code < 1 || code > 8) return 0.0;
    return kFrameRates[code];
}

double StreamFrameRate(const SequenceParams& seq) {
    // Falls back to 25 when no positive rate was parsed.
    return seq.frame_rate > 0.0f ? double(seq.frame_rate) : 25.0;
}

void VideoHeaders::LoadMatrix(uint8_t* a, uint8_t* b) {
    // Matrix values arrive in zigzag order. kZigZagScan maps the i-th value read to its place in
    // the 8x8 matrix, so a (and b, when given) end up in natural order with the same values.
    for (int i = 0; i < 64; ++i) {
        const uint8_t v = uint8_t(m_bits.get_bits(8));
        a[kZigZagScan[i]] = v;
        if (b) b[kZigZagScan[i]] = v;
    }
}

uint32_t VideoHeaders::parse_sequence_header() {
    // Only the low 12 bits of each size come from here; an MPEG-2 sequence extension adds bits 12
    // and 13.
    m_seq.horizontal_size = int(m_bits.get_bits(12));
    m_seq.vertical_size = int(m_bits.get_bits(12));
    m_seq.aspect_ratio_information = int(m_bits.get_bits(4));
    m_seq.frame_rate_code = int(m_bits.get_bits(4));
    m_bits.flush_bits(18);  // bit rate
    m_bits.flush_bits(1);   // marker
    m_bits.flush_bits(10);  // VBV buffer size
    m_bits.flush_bits(1);   // constrained parameters
    m_seq.load_intra_quantiser_matrix = int(m_bits.get_bit());
    // Without a loaded intra matrix the default table is used. The non-intra default below is a
    // flat 16.
    if (m_seq.load_intra_quantiser_matrix)
        LoadMatrix(m_seq.intra_quantiser_matrix, nullptr);
    else
        std::memcpy(m_seq.intra_quantiser_matrix, kDefaultIntraMatrix, 64);
    m_seq.load_non_intra_quantiser_matrix = int(m_bits.get_bit());
    if (m_seq.load_non_intra_quantiser_matrix)
        LoadMatrix(m_seq.non_intra_quantiser_matrix, nullptr);
    else
        std::memset(m_seq.non_intra_quantiser_matrix, 16, 64);
    // The chroma matrices start as copies of the luma ones; only a quant matrix extension can make
    // them differ.
    std::memcpy(m_seq.chroma_intra_quantiser_matrix, m_seq.intra_quantiser_matrix, 64);
    std::memcpy(m_seq.chroma_non_intra_quantiser_matrix, m_seq.non_intra_quantiser_matrix, 64);

    // Extensions are parsed before the MPEG-1 rate is set, because only a sequence extension marks
    // the stream as MPEG-2.
    const uint32_t code = parse_extensions_and_user_data();
    // For MPEG-2 the sequence extension has already set the rate, including its n/d scaling.
    if (!m_seq.mpeg2) m_seq.frame_rate = float(FrameRateOfCode(m_seq.frame_rate_code));
    return code;
}

void VideoHeaders::parse_sequence_extension() {
    // This extension is what marks the stream as MPEG-2. After it, picture headers keep their
    // coding extension values instead of taking the MPEG-1 defaults.
    m_seq.mpeg2 = true;
    m_bits.flush_bits(8);  // profile and level
    m_seq.progressive_sequence = int(m_bits.get_bit());
    m_seq.chroma_format = int(m_bits.get_bits(2));
    // Reserved value 0 is read as 4:2:0, so the geometry always gets a known format.
    if (m_seq.chroma_format == 0) m_seq.chroma_format = kChroma420;  // reserved
    const int hext = int(m_bits.get_bits(2));
    const int vext = int(m_bits.get_bits(2));
    m_bits.flush_bits(12);  // bit rate extension
    m_bits.flush_bits(1);   // marker
    m_bits.flush_bits(8);   // VBV buffer size extension
    m_bits.flush_bits(1);   // low delay
    m_seq.frame_rate_extension_n = int(m_bits.get_bits(2));
    m_seq.frame_rate_extension_d = int(m_bits.get_bits(5));
    // Rate = base * (n + 1) / (d + 1). For example, code 4 with n = 0 and d = 0 gives 30000/1001,
    // about 29.97.
    m_seq.frame_rate =
        float(FrameRateOfCode(m_seq.frame_rate_code) * (m_seq.frame_rate_extension_n + 1) /
              (m_seq.frame_rate_extension_d + 1));
    // Masking to 12 bits first makes a repeated sequence extension replace the previous extension
    // bits instead of combining with them. For example, 720 with hext 1 gives 720 + 4096.
    m_seq.horizontal_size = (m_seq.horizontal_size & 0xFFF) | (hext << 12);
    m_seq.vertical_size = (m_seq.vertical_size & 0xFFF) | (vext << 12);
}

void VideoHeaders::parse_sequence_display_extension() {
    m_bits.flush_bits(3);  // video format
    // When a colour description is present, only the matrix coefficients are kept.
    if (m_bits.get_bit()) {
        m_bits.flush_bits(8);  // colour primaries
        m_bits.flush_bits(8);  // transfer characteristics
        m_seq.matrix_coefficients = int(m_bits.get_bits(8));
    }
    // The display horizontal size, a marker bit and the display vertical size are all dropped.
    m_bits.flush_bits(14);
    m_bits.flush_bits(1);
    m_bits.flush_bits(14);
}

void VideoHeaders::parse_quant_matrix_extension() {
    // A new luma matrix also replaces the matching chroma matrix. Separate chroma matrices that
    // follow override that copy.
    if (m_bits.get_bit())
        LoadMatrix(m_seq.intra_quantiser_matrix, m_seq.chroma_intra_quantiser_matrix);
    if (m_bits.get_bit())
        LoadMatrix(m_seq.non_intra_quantiser_matrix, m_seq.chroma_non_intra_quantiser_matrix);
    if (m_bits.get_bit()) LoadMatrix(m_seq.chroma_intra_quantiser_matrix, nullptr);
    if (m_bits.get_bit()) LoadMatrix(m_seq.chroma_non_intra_quantiser_matrix, nullptr);
}

void VideoHeaders::parse_picture_display_extension() {
    int offsets;
    // The number of frame centre offsets follows from the current picture's coding extension, so
    // that extension must already have been parsed.
    if (m_seq.progressive_sequence) {
        // In a progressive sequence there are 1, 2 or 3 offsets for a frame shown once, twice or
        // three times.
        if (m_pic.repeat_first_field)
            offsets = m_pic.top_field_first ? 3 : 2;
        else
            offsets = 1;
    } else if (m_pic.picture_structure != kFramePicture) {
        offsets = 1;
    } else {
        // In an interlaced frame picture there is one offset per field shown, so 3 when the first
        // field repeats.
        offsets = m_pic.repeat_first_field ? 3 : 2;
    }
    // Each offset is 16 bits horizontal, a marker, 16 bits vertical and a marker, 34 bits in all,
    // and is dropped.
    for (int i = 0; i < offsets; ++i) {
        m_bits.flush_bits(16);
        m_bits.flush_bits(1);
        m_bits.flush_bits(16);
        m_bits.flush_bits(1);
    }
}

// These values stay in m_pic until the next picture; an MPEG-1 picture header overwrites them with
// fixed values.
void VideoHeaders::parse_picture_coding_extension() {
    m_pic.f_code[0][0] = int(m_bits.get_bits(4));
    m_pic.f_code[0][1] = int(m_bits.get_bits(4));
    m_pic.f_code[1][0] = int(m_bits.get_bits(4));
    m_pic.f_code[1][1] = int(m_bits.get_bits(4));
    m_pic.intra_dc_precision = int(m_bits.get_bits(2));
    m_pic.picture_structure = int(m_bits.get_bits(2));
    m_pic.top_field_first = int(m_bits.get_bit());
    m_pic.frame_pred_frame_dct = int(m_bits.get_bit());
    m_pic.concealment_motion_vectors = int(m_bits.get_bit());
    m_pic.q_scale_type = int(m_bits.get_bit());
    m_pic.intra_vlc_format = int(m_bits.get_bit());
    m_pic.alternate_scan = int(m_bits.get_bit());
    m_pic.repeat_first_field = int(m_bits.get_bit());
    m_bits.flush_bits(1);  // chroma 4:2:0 type
    m_pic.progressive_frame = int(m_bits.get_bit());
    // When the composite display flag is set, 20 bits of composite information follow and are
    // skipped.
    if (m_bits.get_bit()) {  // composite display
        m_bits.flush_bits(1);
        m_bits.flush_bits(3);
        m_bits.flush_bits(1);
        m_bits.flush_bits(7);
        m_bits.flush_bits(8);
    }
}

uint32_t VideoHeaders::parse_extensions_and_user_data() {
    for (;;) {
        // Each pass finds the next start code. Extensions and user data are consumed; any other
        // code ends the loop unconsumed so the caller can dispatch it.
        const uint32_t code = m_bits.next_start_code();
        // End of input or a read failure returns here with the code last seen.
        if (m_status >= kStatusStopLevel) return code;
        if (code == (0x100u | kExtensionStartCode)) {
            m_bits.flush_bits(32);
            // The 4-bit extension identifier picks the parser. Unknown identifiers parse nothing,
            // and the next search moves on.
            switch (m_bits.get_bits(4)) {
            case 1:
                parse_sequence_extension();
                break;
            case 2:
                parse_sequence_display_extension();
                break;
            case 3:
                parse_quant_matrix_extension();
                break;
            case 4:  // copyright: 84 bits, dropped
                // These fields sum to 84 bits.
                for (int n : {1, 8, 1, 7, 1, 20, 1, 22, 1, 22}) m_bits.flush_bits(n);
                break;
            case 7:
                parse_picture_display_extension();
                break;
            case 8:
                parse_picture_coding_extension();
                break;
            default:
                break;
            }
        } else if (code == (0x100u | kUserDataStartCode)) {
            // Only the user data start code itself is consumed; the loop then searches for the
            // next start code.
            m_bits.flush_bits(32);
        } else {
            return code;
        }
    }
}

int VideoHeaders::skip_extra_information() {
    int bytes = 0;
    // Each set extra bit is followed by one byte, and the number of bytes skipped is returned. The
    // status check ends the loop when the input stops.
    while (m_bits.get_bit() && m_status < kStatusStopLevel) {
        m_bits.flush_bits(8);
        ++bytes;
    }
    return bytes;
}

void VideoHeaders::parse_group_of_pictures_header() {
    // 27 bits of time code and GOP flags, none of them kept.
    for (int n : {1, 5, 6, 1, 6, 6, 1, 1}) m_bits.flush_bits(n);
    parse_extensions_and_user_data();
}

void VideoHeaders::parse_picture_header() {
    m_pic.temporal_reference = int(m_bits.get_bits(10));
    m_pic.picture_coding_type = int(m_bits.get_bits(3));
    m_bits.flush_bits(16);  // VBV delay
    // Only P and B pictures carry forward vector fields, and only B pictures carry backward ones.
    if (m_pic.picture_coding_type == kPictureP || m_pic.picture_coding_type == kPictureB) {
        m_pic.full_pel_forward_vector = int(m_bits.get_bit());
        m_pic.forward_f_code = int(m_bits.get_bits(3));
    }
    if (m_pic.picture_coding_type == kPictureB) {
        m_pic.full_pel_backward_vector = int(m_bits.get_bit());
        m_pic.backward_f_code = int(m_bits.get_bits(3));
    }
    skip_extra_information();
    // MPEG-1 has no picture coding extension, so the fixed values the rest of the decoder reads
    // are filled in here.
    if (!m_seq.mpeg2) {
        // An MPEG-1 picture is a progressive frame picture.
        m_pic.f_code[0][0] = m_pic.f_code[0][1] = m_pic.forward_f_code;
        m_pic.f_code[1][0] = m_pic.f_code[1][1] = m_pic.backward_f_code;
        m_pic.intra_dc_precision = 0;
        m_pic.picture_structure = kFramePicture;
        m_pic.top_field_first = 0;
        m_pic.frame_pred_frame_dct = 1;
        m_pic.concealment_motion_vectors = 0;
        m_pic.q_scale_type = 0;
        m_pic.intra_vlc_format = 0;
        m_pic.alternate_scan = 0;
        m_pic.repeat_first_field = 0;
        m_pic.progressive_frame = 1;
    }
    parse_extensions_and_user_data();
}

int VideoHeaders::find_picture_header() {
    // Gives up after 1000 start codes, so input with no picture cannot keep the search running.
    // Each code is consumed before it is dispatched.
    for (int attempt = 0; attempt < kMaxStartCodes && m_status < kStatusStopLevel; ++attempt) {
        const uint32_t code = m_bits.next_start_code();
        if (m_status >= kStatusStopLevel) break;
        m_bits.flush_bits(32);
        switch (code & 0xFF) {
        case kSequenceHeaderCode:
            parse_sequence_header();
            break;
        case kGroupStartCode:
            parse_group_of_pictures_header();
            break;
        case kPictureStartCode:
            parse_picture_header();
            // Succeeds only if the picture's extensions ended without reaching the stop level.
            if (m_status < kStatusStopLevel) return 1;
            break;
        default:
            break;
        }
    }
    // Stopping at end of input keeps status 101; any other failure becomes 100 with an info
    // message.
    if (m_status != kStatusEndOfInput) {
        m_status = kStatusNoPicture;
        Message("No picture header found", kMessageInfo);
    }
    return 0;
}

bool VideoHeaders::find_sequence_header(bool* packStartSeen) {
    while (m_status < kStatusStopLevel) {
        const uint32_t code = m_bits.next_start_code();
        if (m_status >= kStatusStopLevel) break;
        m_bits.flush_bits(32);
        // 0x1BA, the pack start code, only sets the flag, and the search goes on.
        if (code == 0x1BA && packStartSeen) *packStartSeen = true;
        if (code == (0x100u | kSequenceHeaderCode)) {
            parse_sequence_header();
            return true;
        }
    }
    return false;
}

int VideoHeaders::QuantiserScale(int code) const {
    // MPEG-1 uses the code itself. MPEG-2 doubles it (code 5 gives 10) or, when q_scale_type is
    // set, looks it up in the non-linear table.
    if (!m_seq.mpeg2) return code;
    return m_pic.q_scale_type ? kNonLinearQuantiserScale[code & 31] : 2 * code;
}

int VideoHeaders::parse_slice_header() {
    int extension = 0;
    // Pictures taller than 2800 lines carry a 3-bit slice vertical position extension before the
    // quantiser code.
    if (m_seq.mpeg2 && m_seq.vertical_size > 2800) extension = int(m_bits.get_bits(3));
    m_quantiserScale = QuantiserScale(int(m_bits.get_bits(5)));
    // When the extra slice flag is set, eight bits of slice flags follow, then the same kind of
    // extra-information bytes as in a picture header.
    if (m_bits.get_bit()) {
        m_bits.flush_bits(1);  // intra slice
        m_bits.flush_bits(1);  // slice picture id enable
        m_bits.flush_bits(6);  // slice picture id
        skip_extra_information();
    }
    return extension;
}

}  // namespace dvdvideo

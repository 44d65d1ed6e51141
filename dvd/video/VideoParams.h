// Sequence and picture parameters of the video stream, as the headers set them.
#pragma once

#include <cstdint>

namespace dvdvideo {

enum PictureCodingType : int { kPictureI = 1, kPictureP = 2, kPictureB = 3 };
enum PictureStructure : int { kTopField = 1, kBottomField = 2, kFramePicture = 3 };
enum ChromaFormat : int { kChroma420 = 1, kChroma422 = 2, kChroma444 = 3 };

struct SequenceParams {
    int horizontal_size = 0;
    int vertical_size = 0;
    int aspect_ratio_information = 0;
    int frame_rate_code = 0;
    // Frames per second from the code and the extension; 0 for a reserved or
    // forbidden code (see StreamFrameRate).
    float frame_rate = 0.0f;
    bool mpeg2 = false;
    int progressive_sequence = 1;
    int chroma_format = kChroma420;
    int load_intra_quantiser_matrix = 0;
    int load_non_intra_quantiser_matrix = 0;
    int matrix_coefficients = 0;
    // Raster order.
    uint8_t intra_quantiser_matrix[64] = {};
    uint8_t non_intra_quantiser_matrix[64] = {};
    uint8_t chroma_intra_quantiser_matrix[64] = {};
    uint8_t chroma_non_intra_quantiser_matrix[64] = {};
    // Extension fields kept until the frame rate is known.
    int frame_rate_extension_n = 0;
    int frame_rate_extension_d = 0;
};

struct PictureParams {
    int temporal_reference = 0;
    int picture_coding_type = 0;
    // MPEG-1.
    int full_pel_forward_vector = 0;
    int forward_f_code = 0;
    int full_pel_backward_vector = 0;
    int backward_f_code = 0;
    // MPEG-2 (set to the MPEG-1 equivalents for MPEG-1 streams).
    int f_code[2][2] = {{15, 15}, {15, 15}};
    int intra_dc_precision = 0;
    int picture_structure = kFramePicture;
    int top_field_first = 0;
    int frame_pred_frame_dct = 1;
    int concealment_motion_vectors = 0;
    int q_scale_type = 0;
    int intra_vlc_format = 0;
    int alternate_scan = 0;
    int repeat_first_field = 0;
    int progressive_frame = 1;
};

// The frame rate of a frame_rate_code: 0 for code 0 and the reserved codes
// 9 to 15 (and anything outside 0 to 15).
double FrameRateOfCode(int code);

// The rate to time frames by: the sequence's rate, or 25 frames per second
// when its code gives none.
double StreamFrameRate(const SequenceParams& seq);

}  // namespace dvdvideo

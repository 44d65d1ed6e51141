// The converter's option block: the values of the rows "y" to "concat",
// addressed by OPT_INSTANCE_OFFSET rows as byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qbconv {

struct ConverterOptionBlock {
    int32_t overwrite = 0;     // y
    int32_t no_overwrite = 0;  // n
    int32_t benchmark = 0;
    int32_t hex_dump = 0;  // hex
    int32_t dump = 0;
    int32_t loop_input = 0;
    int32_t loop_output = -1;
    int32_t audio_sync = 0;              // async
    float audio_drift_threshold = 0.1f;  // adrift_threshold
    int32_t copy_ts = 0;                 // copyts
    int32_t copy_tb = -1;                // copytb
    int32_t shortest = 0;
    float dts_delta_threshold = 10.0f;
    int32_t exit_on_error = 0;  // xerror
    int32_t print_stats = 1;    // stats
    int32_t bits_per_raw_sample = 0;
    int32_t intra_only = 0;     // intra
    int32_t video_discard = 0;  // vdt
    int32_t same_quant = 0;     // sameq, same_quant
    int32_t deinterlace = 0;
    int32_t do_psnr = 0;             // psnr
    int32_t intra_dc_precision = 8;  // dc
    int32_t qp_hist = 0;             // qphist
    int32_t audio_volume = 256;      // vol
    int32_t input_sync = 0;          // isync
    int32_t concat = 0;
};

static_assert(offsetof(ConverterOptionBlock, audio_drift_threshold) == 32);
static_assert(offsetof(ConverterOptionBlock, dts_delta_threshold) == 48);
static_assert(offsetof(ConverterOptionBlock, same_quant) == 72);
static_assert(offsetof(ConverterOptionBlock, concat) == 100);
static_assert(sizeof(ConverterOptionBlock) == 104, "26 words");

}  // namespace qbconv

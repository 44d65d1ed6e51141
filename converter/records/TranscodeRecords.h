// The records the stages share: input files and streams, output files and
// streams, and the lists one converter object keeps of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LibavOwners.h"
#include "commandline/CodecOptionFilter.h"
#include "records/WaitingInputPtr.h"

namespace qbconv {

using qbav::BsfPtr;
using qbav::CodecContextPtr;
using qbav::DictionaryPtr;
using qbav::InputFormatPtr;
using qbav::OutputFormatPtr;
using qbav::PacketPtr;

struct InputFileEntry {
    WaitingInputPtr waiting_input;  // own I/O of a FIFO or pipe input; outlives ctx
    InputFormatPtr ctx;
    int32_t eof_reached = 0;
    int32_t first_stream = 0;  // index of its first stream in the input stream list
    int64_t ts_offset = 0;     // µs added to every read timestamp
    int32_t stream_count = 0;
    int32_t rate_emu = 0;    // re
    int32_t no_packet = 0;   // the last read answered try-again
    int32_t read_error = 0;  // the first failed read that was not the end of the file
    std::string filename;
};

struct InputStreamEntry {
    int32_t input_file = 0;
    AVStream* stream = nullptr;  // owned by the input's format context
    int32_t ignored = 1;         // no output takes from it
    int32_t decode = 0;          // some output encodes from it
    const AVCodec* decoder = nullptr;
    CodecContextPtr decoder_context;  // made by the frame-coding hooks when decoding
    int64_t wall_start = 0;
    int64_t next_time = AV_NOPTS_VALUE;  // µs
    int64_t frame_time = 0;              // µs
    double time_scale = 1.0;             // itsscale
    int32_t multi_frame_warned = 0;
    qbav::DictionaryPtr decoder_options;
    int64_t concat_offset = 0;
};

// What the encoder reported with its latest packet.
struct CodedFrameStats {
    int32_t present = 0;      // a packet carried quality statistics
    int32_t quality = 0;      // lambda (FF_QP2LAMBDA per quantiser step)
    char picture_type = '?';  // av_get_picture_type_char
    int32_t error_count = 0;  // planes with a squared error below (0 without PSNR)
    uint64_t error[4] = {};   // summed squared error of Y, U, V (and alpha)
};

struct OutputStreamEntry {
    int32_t output_file = 0;
    int32_t stream_index = 0;
    int32_t source_stream = -1;       // input stream index, -1 for an attachment
    AVStream* stream = nullptr;       // owned by the output's format context
    CodecContextPtr encoder_context;  // the encoder's context (codec options, sizes, rates)
    int32_t encode = 0;
    int64_t packets_written = 0;
    int64_t frames_encoded = 0;  // pictures handed to the encoder (packets may lag)
    int32_t sync_input = -1;     // input stream index pacing this stream
    int64_t next_output_tick = 0;
    std::vector<BsfPtr> packet_filters;  // bsf, applied in order
    const AVCodec* encoder = nullptr;
    int64_t frame_limit = INT64_MAX;       // frames
    AVRational frame_rate{0, 0};           // r
    int32_t keep_frame_rate = 0;           // force_fps
    int32_t top_first = -1;                // top
    float display_aspect = 0.0f;           // aspect
    std::vector<int64_t> key_frame_times;  // force_key_frames, µs
    int32_t channel_map[16] = {};
    int32_t mapped_channels = 0;
    float remix_volume = 1.0f;  // rmvol
    std::string filter_chain;   // filter, vf
    int64_t scaler_flags = 0;
    qbav::DictionaryPtr encoder_options;
    int32_t limit_reached = 0;
    int32_t copy_packets = 0;  // codec "copy"
    std::string attachment_file;
    int32_t copy_leading_nonkey = 0;  // copyinkf
    std::vector<int32_t> concat_inputs;
    int32_t concat_position = 0;
    int32_t concat_joint = 0;           // a copied stream's first packet after a switch is due
    int64_t mux_time = AV_NOPTS_VALUE;  // end of the last packet written, stream time base
    int64_t end_time = AV_NOPTS_VALUE;  // µs from the output's start: -shortest ended it there
    int32_t first_packet_seen = 0;      // a copied packet was accepted
    int64_t reorder_delay = 0;  // stream time base: pts - dts of the last copied reordered picture
    PacketPtr copy_packet;      // reused for every copied packet
    CodedFrameStats coded_frame;  // of the latest encoded packet
};

struct OutputFileEntry {
    OutputFormatPtr ctx;
    qbav::DictionaryPtr muxer_options;
    int32_t first_stream = 0;
    int64_t duration_limit = INT64_MAX;  // µs, t
    int64_t start_offset = 0;            // µs, ss
    uint64_t size_limit = UINT64_MAX;    // bytes, fs
    std::string filename;
    int32_t header_written = 0;
};

// The files and streams of one converter object's run. Entries are held by
// pointer so references stay valid while the lists grow.
struct TranscodeLists {
    std::vector<std::unique_ptr<InputFileEntry>> input_files;
    std::vector<std::unique_ptr<InputStreamEntry>> input_streams;
    std::vector<std::unique_ptr<OutputFileEntry>> output_files;
    std::vector<std::unique_ptr<OutputStreamEntry>> output_streams;

    // Outputs before inputs: output streams point into input contexts only by index.
    void Clear() {
        output_streams.clear();
        output_files.clear();
        input_streams.clear();
        input_files.clear();
    }
};

}  // namespace qbconv

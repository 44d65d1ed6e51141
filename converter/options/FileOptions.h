// Per-file option record filled by the option rows of the transcoders
// between two opened files, with the stream and channel maps.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "options/OptionRow.h"
#include "options/PerStreamList.h"

namespace qbopt {

class OptionSets;

struct StreamMapEntry {
    int32_t disabled;
    int32_t file_index;
    int32_t stream_index;
    int32_t sync_file_index;
    int32_t sync_stream_index;
};

struct ChannelMapEntry {
    int32_t file_idx;
    int32_t stream_idx;
    int32_t channel_idx;  // -1: muted channel
    int32_t ofile_idx;    // -1: any
    int32_t ostream_idx;  // -1: any
};

constexpr int64_t kNoRecordingLimit = INT64_MAX;
constexpr uint64_t kNoSizeLimit = UINT64_MAX;
constexpr int32_t kChaptersAuto = INT32_MAX;

struct FileOptions {
    int64_t start_time = 0;                           // ss
    std::string format;                               // f
    PerStreamList codec_names;                        // c, codec
    PerStreamList audio_channels;                     // ac
    PerStreamList audio_sample_rate;                  // ar
    PerStreamList rematrix_volume;                    // rmvol
    PerStreamList frame_rates;                        // r
    PerStreamList frame_sizes;                        // s
    PerStreamList frame_pix_fmts;                     // pix_fmt
    int64_t input_ts_offset = 0;                      // itsoffset
    int32_t rate_emu = 0;                             // re
    PerStreamList ts_scale;                           // itsscale
    PerStreamList dump_attachment;                    // dump_attachment
    std::vector<StreamMapEntry> stream_maps;          // map
    std::vector<ChannelMapEntry> audio_channel_maps;  // map_channel
    int32_t metadata_global_manual = 0;
    int32_t metadata_streams_manual = 0;
    int32_t metadata_chapters_manual = 0;
    std::vector<std::string> attachments;         // attach
    int32_t chapters_input_file = kChaptersAuto;  // map_chapters
    int64_t recording_time = kNoRecordingLimit;   // t
    uint64_t limit_filesize = kNoSizeLimit;       // fs
    float mux_preload = 0.0f;                     // muxpreload
    float mux_max_delay = 0.7f;                   // muxdelay
    int32_t video_disable = 0;                    // vn
    int32_t audio_disable = 0;                    // an
    int32_t subtitle_disable = 0;                 // sn
    int32_t data_disable = 0;                     // dn
    std::vector<int32_t> streamid_map;            // streamid
    PerStreamList metadata;                       // metadata
    PerStreamList max_frames;                     // frames
    PerStreamList bitstream_filters;              // bsf
    PerStreamList codec_tags;                     // tag
    PerStreamList sample_fmts;                    // sample_fmt
    PerStreamList qscale;                         // q, qscale
    PerStreamList forced_key_frames;              // force_key_frames
    PerStreamList force_fps;                      // force_fps
    PerStreamList frame_aspect_ratios;            // aspect
    PerStreamList rc_overrides;                   // rc_override
    PerStreamList intra_matrices;                 // intra_matrix
    PerStreamList inter_matrices;                 // inter_matrix
    PerStreamList top_field_first;                // top
    PerStreamList metadata_map;                   // map_metadata
    PerStreamList presets;                        // pre
    PerStreamList copy_initial_nonkeyframes;      // copyinkf
    PerStreamList filters;                        // filter, vf

    // Clears the record and gives the defaults back. After an input was
    // opened the recording time is kept (an input's -t stays for what
    // follows); `sets`, when given, is emptied and gets a new scaler object.
    void Reset(bool inputOpened, OptionSets* sets);
};

static_assert(std::is_standard_layout_v<FileOptions>, "rows address FileOptions fields by offset");

}  // namespace qbopt

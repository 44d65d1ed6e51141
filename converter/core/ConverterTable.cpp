// The converter's option table, row by row.
#include "core/ConverterTable.h"

#include <cstddef>
#include <vector>

#include "commandline/SharedRows.h"
#include "core/ConverterHandlers.h"
#include "options/FileOptions.h"
#include "records/ConverterOptionBlock.h"

namespace qbconv {

using namespace qbopt;

namespace {

// Rows storing into a field of the file options or of the option block.
#define FILE_ROW(name, flags, field, ...) \
    t.push_back(QBOPT_FIELD_ROW(name, flags, FileOptions, field, __VA_ARGS__))
// Both macros push onto a vector named t that must be in scope; FILE_ROW rows store into a
// FileOptions field, BLOCK_ROW rows into a ConverterOptionBlock field, and the trailing arguments
// are the help text and an optional argument name.
#define BLOCK_ROW(name, flags, field, ...) \
    t.push_back(QBOPT_FIELD_ROW(name, flags, ConverterOptionBlock, field, __VA_ARGS__))

// Short names for single flags; the combined kinds below add ARG, so every typed row takes an
// argument while SW rows take none.
constexpr uint32_t ARG = OPT_TAKES_ARG;
constexpr uint32_t ADV = OPT_ADVANCED;
constexpr uint32_t VID = OPT_VIDEO;
constexpr uint32_t AUD = OPT_AUDIO;
constexpr uint32_t SUB = OPT_SUBTITLE;
constexpr uint32_t GRAB = OPT_CAPTURE;
constexpr uint32_t CTX = OPT_CONTEXT_HANDLER;
constexpr uint32_t FOFF = OPT_FILE_OFFSET;
constexpr uint32_t PS = OPT_PER_STREAM;
constexpr uint32_t INST = OPT_INSTANCE_OFFSET;

constexpr uint32_t TEXT = ARG | OPT_TEXT;
constexpr uint32_t I32 = ARG | OPT_INT32;
constexpr uint32_t I64 = ARG | OPT_INT64;
constexpr uint32_t F32 = ARG | OPT_FLOAT32;
constexpr uint32_t F64 = ARG | OPT_FLOAT64;
constexpr uint32_t DUR = ARG | OPT_DURATION;
constexpr uint32_t SW = OPT_SWITCH;

// Rows are appended in a fixed order: first the shared rows, built around the given help handler,
// then the converter's own; withConcat decides whether -concat is among them.
std::vector<OptionRow> BuildTable(bool withConcat, OptionHandler help) {
    std::vector<OptionRow> t;
    qbcmd::AppendSharedRows(t, help);
    // The argument name defaults to null, as for handler rows that take no argument such as
    // vstats.
    auto handler = [&t](const char* n, uint32_t f, OptionHandler fn, const char* h,
                        const char* a = nullptr) {
        t.push_back(OptionRow::Handler(n, f, fn, h, a));
    };

    FILE_ROW("f", TEXT | FOFF, format, "force format", "fmt");
    // -i is handled at once by HandleInput, which hands the file options gathered so far to the
    // stage.
    handler("i", ARG | CTX, HandleInput, "input file name", "filename");
    BLOCK_ROW("y", SW | INST, overwrite, "overwrite output files");
    // Only the table built with withConcat gets -concat; the transcoder table has no such row.
    if (withConcat) BLOCK_ROW("concat", SW | INST, concat, "concatenate input files");
    BLOCK_ROW("n", SW | INST, no_overwrite, "do not overwrite output files");
    // -c and -codec are two spellings of the same codec_names field; q and qscale, and sameq and
    // same_quant below, pair up in the same way.
    FILE_ROW("c", TEXT | PS, codec_names, "codec name", "codec");
    FILE_ROW("codec", TEXT | PS, codec_names, "codec name", "codec");
    FILE_ROW("pre", TEXT | PS, presets, "preset name", "preset");
    // -map, -map_channel, -target and the preset rows go through HandleFileOption, so the stage
    // interprets their text.
    handler("map", ARG | ADV | CTX, HandleFileOption, "set input stream mapping",
            "[-]input_file_id[:stream_specifier][,sync_file_id[:stream_specifier]]");
    handler("map_channel", ARG | ADV | CTX, HandleFileOption,
            "map an audio channel from one stream to another",
            "file.stream.channel[:syncfile.syncstream]");
    FILE_ROW("map_metadata", TEXT | PS, metadata_map,
             "set metadata information of outfile from infile",
             "outfile[,metadata]:infile[,metadata]");
    FILE_ROW("map_chapters", I32 | ADV | FOFF, chapters_input_file, "set chapters mapping",
             "input_file_index");
    FILE_ROW("t", DUR | FOFF, recording_time,
             "record or transcode \"duration\" seconds of audio/video", "duration");
    FILE_ROW("fs", I64 | FOFF, limit_filesize, "set the limit file size in bytes", "limit_size");
    FILE_ROW("ss", DUR | FOFF, start_time, "set the start time offset", "time_off");
    FILE_ROW("itsoffset", DUR | FOFF, input_ts_offset, "set the input ts offset", "time_off");
    FILE_ROW("itsscale", F64 | PS, ts_scale, "set the input ts scale", "scale");
    // HandleTimestamp turns the time into a creation_time metadata option and logs a warning.
    handler("timestamp", ARG | CTX, HandleTimestamp,
            "set the recording timestamp ('now' to set the current time)", "time");
    FILE_ROW("metadata", TEXT | PS, metadata, "add metadata", "string=string");
    // dframes, vframes and aframes share HandleFramesAlias, which picks frames:d, frames:v or
    // frames:a from the first letter.
    handler("dframes", ARG | CTX, HandleFramesAlias, "set the number of data frames to record",
            "number");
    BLOCK_ROW("benchmark", SW | ADV | INST, benchmark, "add timings for benchmarking");
    // The time limit row comes from the shared rows module instead of a field here.
    t.push_back(qbcmd::TimeLimitRow());
    BLOCK_ROW("dump", SW | ADV | INST, dump, "dump each input packet");
    BLOCK_ROW("hex", SW | ADV | INST, hex_dump, "when dumping packets, also dump the payload");
    FILE_ROW("re", SW | ADV | FOFF, rate_emu, "read input at native frame rate", "");
    BLOCK_ROW("loop_input", SW | ADV | INST, loop_input, "deprecated, use -loop");
    BLOCK_ROW("loop_output", I32 | ADV | INST, loop_output, "deprecated, use -loop", "");
    handler("target", ARG | CTX, HandleFileOption,
            "specify target file type (\"vcd\", \"svcd\", \"dvd\", \"dv\", \"dv50\", \"pal-vcd\", "
            "\"ntsc-svcd\", ...)",
            "type");
    // vsync goes through HandleVideoSync, which accepts keywords as well as a number.
    handler("vsync", ARG | ADV, HandleVideoSync, "video sync method", "");
    BLOCK_ROW("async", I32 | ADV | INST, audio_sync, "audio sync method", "");
    BLOCK_ROW("adrift_threshold", F32 | ADV | INST, audio_drift_threshold, "audio drift threshold",
              "threshold");
    BLOCK_ROW("copyts", SW | ADV | INST, copy_ts, "copy timestamps");
    BLOCK_ROW("copytb", I32 | ADV | INST, copy_tb,
              "copy input stream time base when stream copying", "source");
    BLOCK_ROW("shortest", SW | ADV | INST, shortest, "finish encoding within shortest input");
    BLOCK_ROW("dts_delta_threshold", F32 | ADV | INST, dts_delta_threshold,
              "timestamp discontinuity delta threshold", "threshold");
    BLOCK_ROW("xerror", SW | INST, exit_on_error, "exit on error", "error");
    FILE_ROW("copyinkf", SW | ADV | PS, copy_initial_nonkeyframes, "copy initial non-keyframes");
    FILE_ROW("frames", I64 | PS, max_frames, "set the number of frames to record", "number");
    FILE_ROW("tag", TEXT | PS, codec_tags, "force codec tag/fourcc", "fourcc/tag");
    FILE_ROW("q", F64 | ADV | PS, qscale, "use fixed quality scale (VBR)", "q");
    FILE_ROW("qscale", F64 | ADV | PS, qscale, "use fixed quality scale (VBR)", "q");
    FILE_ROW("filter", TEXT | PS, filters, "set stream filterchain", "filter_list");
    BLOCK_ROW("stats", SW | INST, print_stats, "print progress report during encoding");
    handler("attach", ARG | CTX, HandleAttach, "add an attachment to the output file", "filename");
    FILE_ROW("dump_attachment", TEXT | PS, dump_attachment, "extract an attachment into a file",
             "filename");
    handler("vframes", ARG | VID | CTX, HandleFramesAlias,
            "set the number of video frames to record", "number");
    FILE_ROW("r", TEXT | VID | PS, frame_rates,
             "set frame rate (Hz value, fraction or abbreviation)", "rate");
    FILE_ROW("s", TEXT | VID | PS, frame_sizes, "set frame size (WxH or abbreviation)", "size");
    FILE_ROW("aspect", TEXT | VID | PS, frame_aspect_ratios,
             "set aspect ratio (4:3, 16:9 or 1.3333, 1.7777)", "aspect");
    FILE_ROW("pix_fmt", TEXT | ADV | VID | PS, frame_pix_fmts, "set pixel format", "format");
    BLOCK_ROW("bits_per_raw_sample", I32 | VID | INST, bits_per_raw_sample,
              "set the number of bits per raw sample", "number");
    // Each removed crop and pad side gets its own row whose handler always fails and names the
    // matching filter.
    for (const char* n : {"croptop", "cropbottom", "cropleft", "cropright"})
        handler(n, ARG | VID, HandleCropRemoved, "Removed, use the crop filter instead", "size");
    for (const char* n : {"padtop", "padbottom", "padleft", "padright"})
        handler(n, ARG | VID, HandlePadRemoved, "Removed, use the pad filter instead", "size");
    handler("padcolor", ARG | VID, HandlePadRemoved, "Removed, use the pad filter instead",
            "color");
    BLOCK_ROW("intra", SW | ADV | VID | INST, intra_only, "use only intra frames");
    FILE_ROW("vn", SW | VID | FOFF, video_disable, "disable video");
    BLOCK_ROW("vdt", I32 | ADV | VID | INST, video_discard, "discard threshold", "n");
    FILE_ROW("rc_override", TEXT | ADV | VID | PS, rc_overrides,
             "rate control override for specific intervals", "override");
    // The codec aliases also remember the chosen name in the state before forwarding codec:v,
    // codec:a or codec:s.
    handler("vcodec", ARG | VID | CTX, HandleCodecAlias,
            "force video codec ('copy' to copy stream)", "codec");
    BLOCK_ROW("sameq", SW | VID | INST, same_quant, "use same quantizer as source (implies VBR)");
    BLOCK_ROW("same_quant", SW | VID | INST, same_quant,
              "use same quantizer as source (implies VBR)");
    // HandlePass accepts 1 to 3.
    handler("pass", ARG | VID, HandlePass, "select the pass number (1 or 2)", "n");
    handler("passlogfile", ARG | VID, HandlePassLogFile, "select two pass log file name prefix",
            "prefix");
    BLOCK_ROW("deinterlace", SW | ADV | VID | INST, deinterlace, "deinterlace pictures");
    BLOCK_ROW("psnr", SW | ADV | VID | INST, do_psnr, "calculate PSNR of compressed frames");
    // vstats has no ARG flag and takes its file name from the clock, while vstats_file takes the
    // name as its argument.
    handler("vstats", ADV | VID, HandleVstats, "dump video coding statistics to file");
    handler("vstats_file", ARG | ADV | VID, HandleVstatsFile,
            "dump video coding statistics to file", "file");
    // vf is forwarded as filter:v, so it lands in the same filters field as -filter.
    handler("vf", ARG | VID | CTX, HandleVideoFilters, "video filters", "filter list");
    FILE_ROW("intra_matrix", TEXT | ADV | VID | PS, intra_matrices, "specify intra matrix coeffs",
             "matrix");
    FILE_ROW("inter_matrix", TEXT | ADV | VID | PS, inter_matrices, "specify inter matrix coeffs",
             "matrix");
    FILE_ROW("top", I32 | ADV | VID | PS, top_field_first, "top=1/bottom=0/auto=-1 field first",
             "");
    BLOCK_ROW("dc", I32 | ADV | VID | INST, intra_dc_precision, "intra_dc_precision", "precision");
    // The tag rows and the absf and vbsf rows rely on HandleTypedAlias moving the first letter
    // behind the rest, such as vtag to tag:v and vbsf to bsf:v.
    handler("vtag", ARG | ADV | VID | CTX, HandleTypedAlias, "force video tag/fourcc",
            "fourcc/tag");
    BLOCK_ROW("qphist", SW | ADV | VID | INST, qp_hist, "show QP histogram");
    FILE_ROW("force_fps", SW | ADV | VID | PS, force_fps,
             "force the selected framerate, disable the best supported framerate selection");
    // streamid needs index:value with the index in 0..1023.
    handler("streamid", ARG | ADV | CTX, HandleStreamId, "set the value of an outfile streamid",
            "streamIndex:value");
    FILE_ROW("force_key_frames", TEXT | ADV | VID | PS, forced_key_frames,
             "force key frames at specified timestamps", "timestamps");
    // A bare -b warns and becomes b:v.
    handler("b", ARG | VID | CTX, HandleBitrate, "video bitrate (please use -b:v)", "bitrate");
    handler("aframes", ARG | AUD | CTX, HandleFramesAlias,
            "set the number of audio frames to record", "number");
    // aq is forwarded as q:a, landing in the same qscale field as -q.
    handler("aq", ARG | AUD | CTX, HandleAudioQuality, "set audio quality (codec-specific)",
            "quality");
    FILE_ROW("ar", I32 | AUD | PS, audio_sample_rate, "set audio sampling rate (in Hz)", "rate");
    FILE_ROW("ac", I32 | AUD | PS, audio_channels, "set number of audio channels", "channels");
    FILE_ROW("an", SW | AUD | FOFF, audio_disable, "disable audio");
    handler("acodec", ARG | AUD | CTX, HandleCodecAlias,
            "force audio codec ('copy' to copy stream)", "codec");
    handler("atag", ARG | ADV | AUD | CTX, HandleTypedAlias, "force audio tag/fourcc",
            "fourcc/tag");
    BLOCK_ROW("vol", I32 | AUD | INST, audio_volume, "change audio volume (256=normal)", "volume");
    FILE_ROW("sample_fmt", TEXT | ADV | AUD | PS, sample_fmts, "set sample format", "format");
    FILE_ROW("rmvol", F32 | AUD | PS, rematrix_volume, "rematrix volume (as factor)", "volume");
    FILE_ROW("sn", SW | SUB | FOFF, subtitle_disable, "disable subtitle");
    handler("scodec", ARG | SUB | CTX, HandleCodecAlias,
            "force subtitle codec ('copy' to copy stream)", "codec");
    handler("stag", ARG | ADV | SUB | CTX, HandleTypedAlias, "force subtitle tag/fourcc",
            "fourcc/tag");
    // vc and tvstd are renamed to channel and standard and passed to the generic handler.
    handler("vc", ARG | ADV | VID | GRAB, HandleDeprecatedGrab, "deprecated, use -channel",
            "channel");
    handler("tvstd", ARG | ADV | VID | GRAB, HandleDeprecatedGrab, "deprecated, use -standard",
            "standard");
    BLOCK_ROW("isync", SW | ADV | GRAB | INST, input_sync, "sync read on input", "");
    FILE_ROW("muxdelay", F32 | ADV | FOFF, mux_max_delay, "set the maximum demux-decode delay",
             "seconds");
    FILE_ROW("muxpreload", F32 | ADV | FOFF, mux_preload, "set the initial demux-decode delay",
             "seconds");
    FILE_ROW("bsf", TEXT | PS, bitstream_filters, "A comma-separated list of bitstream filters",
             "bitstream_filters");
    handler("absf", ARG | ADV | AUD | CTX, HandleTypedAlias, "deprecated",
            "audio bitstream_filters");
    handler("vbsf", ARG | ADV | VID | CTX, HandleTypedAlias, "deprecated",
            "video bitstream_filters");
    handler("apre", ARG | ADV | AUD | CTX, HandleFileOption,
            "set the audio options to the indicated preset", "preset");
    handler("vpre", ARG | ADV | VID | CTX, HandleFileOption,
            "set the video options to the indicated preset", "preset");
    handler("spre", ARG | ADV | SUB | CTX, HandleFileOption,
            "set the subtitle options to the indicated preset", "preset");
    handler("fpre", ARG | ADV | CTX, HandleFileOption, "set options from indicated preset file",
            "filename");
    // dcodec is the only codec alias flagged OPT_DATA; its handler forwards codec:d without
    // remembering a name.
    handler("dcodec", ARG | OPT_DATA | CTX, HandleCodecAlias,
            "force data codec ('copy' to copy stream)", "codec");
    FILE_ROW("dn", SW | VID | FOFF, data_disable, "disable data");
    // default sends any option word it receives to the generic handler.
    handler("default", ARG | ADV | VID | AUD, HandleConverterGeneric, "generic catch all option",
            "");
    return t;
}

#undef FO
#undef IO

}  // namespace

OptionTable ConverterOptionTable() {
    // Built once, on the first call, into a function-local static; the converter table has -concat
    // and the plain help handler.
    static const std::vector<OptionRow> table = BuildTable(true, HandleHelp);
    return table;
}

OptionTable TranscoderOptionTable() {
    // The transcoder variant leaves out -concat and adds the library classes' options to its help.
    static const std::vector<OptionRow> table = BuildTable(false, HandleTranscoderHelp);
    return table;
}

}  // namespace qbconv

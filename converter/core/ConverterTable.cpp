// The converter's option table, row by row.
#include "core/ConverterTable.h"

#include <cstddef>
#include <vector>

#include "commandline/SharedRows.h"
#include "core/ConverterHandlers.h"
#include "core/ConverterOptionBlock.h"
#include "options/FileOptions.h"

namespace qbconv {

using namespace qbopt;

namespace {

#define FO(field) offsetof(FileOptions, field)
#define IO(field) offsetof(ConverterOptionBlock, field)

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

std::vector<OptionRow> BuildTable(bool withConcat, OptionHandler help) {
    std::vector<OptionRow> t;
    qbcmd::AppendSharedRows(t, help);
    auto row = [&t](const char* n, uint32_t f, size_t off, const char* h, const char* a = nullptr) {
        t.push_back(OptionRow::Offset(n, f, off, h, a));
    };
    auto handler = [&t](const char* n, uint32_t f, OptionHandler fn, const char* h,
                        const char* a = nullptr) {
        t.push_back(OptionRow::Handler(n, f, fn, h, a));
    };

    row("f", TEXT | FOFF, FO(format), "force format", "fmt");
    handler("i", ARG | CTX, HandleInput, "input file name", "filename");
    row("y", SW | INST, IO(overwrite), "overwrite output files");
    if (withConcat) row("concat", SW | INST, IO(concat), "concatenate input files");
    row("n", SW | INST, IO(no_overwrite), "do not overwrite output files");
    row("c", TEXT | PS, FO(codec_names), "codec name", "codec");
    row("codec", TEXT | PS, FO(codec_names), "codec name", "codec");
    row("pre", TEXT | PS, FO(presets), "preset name", "preset");
    handler("map", ARG | ADV | CTX, HandleFileOption, "set input stream mapping",
            "[-]input_file_id[:stream_specifier][,sync_file_id[:stream_specifier]]");
    handler("map_channel", ARG | ADV | CTX, HandleFileOption,
            "map an audio channel from one stream to another",
            "file.stream.channel[:syncfile.syncstream]");
    row("map_metadata", TEXT | PS, FO(metadata_map),
        "set metadata information of outfile from infile", "outfile[,metadata]:infile[,metadata]");
    row("map_chapters", I32 | ADV | FOFF, FO(chapters_input_file), "set chapters mapping",
        "input_file_index");
    row("t", DUR | FOFF, FO(recording_time),
        "record or transcode \"duration\" seconds of audio/video", "duration");
    row("fs", I64 | FOFF, FO(limit_filesize), "set the limit file size in bytes", "limit_size");
    row("ss", DUR | FOFF, FO(start_time), "set the start time offset", "time_off");
    row("itsoffset", DUR | FOFF, FO(input_ts_offset), "set the input ts offset", "time_off");
    row("itsscale", F64 | PS, FO(ts_scale), "set the input ts scale", "scale");
    handler("timestamp", ARG | CTX, HandleTimestamp,
            "set the recording timestamp ('now' to set the current time)", "time");
    row("metadata", TEXT | PS, FO(metadata), "add metadata", "string=string");
    handler("dframes", ARG | CTX, HandleFramesAlias, "set the number of data frames to record",
            "number");
    row("benchmark", SW | ADV | INST, IO(benchmark), "add timings for benchmarking");
    t.push_back(qbcmd::TimeLimitRow());
    row("dump", SW | ADV | INST, IO(dump), "dump each input packet");
    row("hex", SW | ADV | INST, IO(hex_dump), "when dumping packets, also dump the payload");
    row("re", SW | ADV | FOFF, FO(rate_emu), "read input at native frame rate", "");
    row("loop_input", SW | ADV | INST, IO(loop_input), "deprecated, use -loop");
    row("loop_output", I32 | ADV | INST, IO(loop_output), "deprecated, use -loop", "");
    handler("target", ARG | CTX, HandleFileOption,
            "specify target file type (\"vcd\", \"svcd\", \"dvd\", \"dv\", \"dv50\", \"pal-vcd\", "
            "\"ntsc-svcd\", ...)",
            "type");
    handler("vsync", ARG | ADV, HandleVideoSync, "video sync method", "");
    row("async", I32 | ADV | INST, IO(audio_sync), "audio sync method", "");
    row("adrift_threshold", F32 | ADV | INST, IO(audio_drift_threshold), "audio drift threshold",
        "threshold");
    row("copyts", SW | ADV | INST, IO(copy_ts), "copy timestamps");
    row("copytb", I32 | ADV | INST, IO(copy_tb), "copy input stream time base when stream copying",
        "source");
    row("shortest", SW | ADV | INST, IO(shortest), "finish encoding within shortest input");
    row("dts_delta_threshold", F32 | ADV | INST, IO(dts_delta_threshold),
        "timestamp discontinuity delta threshold", "threshold");
    row("xerror", SW | INST, IO(exit_on_error), "exit on error", "error");
    row("copyinkf", SW | ADV | PS, FO(copy_initial_nonkeyframes), "copy initial non-keyframes");
    row("frames", I64 | PS, FO(max_frames), "set the number of frames to record", "number");
    row("tag", TEXT | PS, FO(codec_tags), "force codec tag/fourcc", "fourcc/tag");
    row("q", F64 | ADV | PS, FO(qscale), "use fixed quality scale (VBR)", "q");
    row("qscale", F64 | ADV | PS, FO(qscale), "use fixed quality scale (VBR)", "q");
    row("filter", TEXT | PS, FO(filters), "set stream filterchain", "filter_list");
    row("stats", SW | INST, IO(print_stats), "print progress report during encoding");
    handler("attach", ARG | CTX, HandleAttach, "add an attachment to the output file", "filename");
    row("dump_attachment", TEXT | PS, FO(dump_attachment), "extract an attachment into a file",
        "filename");
    handler("vframes", ARG | VID | CTX, HandleFramesAlias,
            "set the number of video frames to record", "number");
    row("r", TEXT | VID | PS, FO(frame_rates),
        "set frame rate (Hz value, fraction or abbreviation)", "rate");
    row("s", TEXT | VID | PS, FO(frame_sizes), "set frame size (WxH or abbreviation)", "size");
    row("aspect", TEXT | VID | PS, FO(frame_aspect_ratios),
        "set aspect ratio (4:3, 16:9 or 1.3333, 1.7777)", "aspect");
    row("pix_fmt", TEXT | ADV | VID | PS, FO(frame_pix_fmts), "set pixel format", "format");
    row("bits_per_raw_sample", I32 | VID | INST, IO(bits_per_raw_sample),
        "set the number of bits per raw sample", "number");
    for (const char* n : {"croptop", "cropbottom", "cropleft", "cropright"})
        handler(n, ARG | VID, HandleCropRemoved, "Removed, use the crop filter instead", "size");
    for (const char* n : {"padtop", "padbottom", "padleft", "padright"})
        handler(n, ARG | VID, HandlePadRemoved, "Removed, use the pad filter instead", "size");
    handler("padcolor", ARG | VID, HandlePadRemoved, "Removed, use the pad filter instead",
            "color");
    row("intra", SW | ADV | VID | INST, IO(intra_only), "use only intra frames");
    row("vn", SW | VID | FOFF, FO(video_disable), "disable video");
    row("vdt", I32 | ADV | VID | INST, IO(video_discard), "discard threshold", "n");
    row("rc_override", TEXT | ADV | VID | PS, FO(rc_overrides),
        "rate control override for specific intervals", "override");
    handler("vcodec", ARG | VID | CTX, HandleCodecAlias,
            "force video codec ('copy' to copy stream)", "codec");
    row("sameq", SW | VID | INST, IO(same_quant), "use same quantizer as source (implies VBR)");
    row("same_quant", SW | VID | INST, IO(same_quant),
        "use same quantizer as source (implies VBR)");
    handler("pass", ARG | VID, HandlePass, "select the pass number (1 or 2)", "n");
    handler("passlogfile", ARG | VID, HandlePassLogFile, "select two pass log file name prefix",
            "prefix");
    row("deinterlace", SW | ADV | VID | INST, IO(deinterlace), "deinterlace pictures");
    row("psnr", SW | ADV | VID | INST, IO(do_psnr), "calculate PSNR of compressed frames");
    handler("vstats", ADV | VID, HandleVstats, "dump video coding statistics to file");
    handler("vstats_file", ARG | ADV | VID, HandleVstatsFile,
            "dump video coding statistics to file", "file");
    handler("vf", ARG | VID | CTX, HandleVideoFilters, "video filters", "filter list");
    row("intra_matrix", TEXT | ADV | VID | PS, FO(intra_matrices), "specify intra matrix coeffs",
        "matrix");
    row("inter_matrix", TEXT | ADV | VID | PS, FO(inter_matrices), "specify inter matrix coeffs",
        "matrix");
    row("top", I32 | ADV | VID | PS, FO(top_field_first), "top=1/bottom=0/auto=-1 field first", "");
    row("dc", I32 | ADV | VID | INST, IO(intra_dc_precision), "intra_dc_precision", "precision");
    handler("vtag", ARG | ADV | VID | CTX, HandleTypedAlias, "force video tag/fourcc",
            "fourcc/tag");
    row("qphist", SW | ADV | VID | INST, IO(qp_hist), "show QP histogram");
    row("force_fps", SW | ADV | VID | PS, FO(force_fps),
        "force the selected framerate, disable the best supported framerate selection");
    handler("streamid", ARG | ADV | CTX, HandleStreamId, "set the value of an outfile streamid",
            "streamIndex:value");
    row("force_key_frames", TEXT | ADV | VID | PS, FO(forced_key_frames),
        "force key frames at specified timestamps", "timestamps");
    handler("b", ARG | VID | CTX, HandleBitrate, "video bitrate (please use -b:v)", "bitrate");
    handler("aframes", ARG | AUD | CTX, HandleFramesAlias,
            "set the number of audio frames to record", "number");
    handler("aq", ARG | AUD | CTX, HandleAudioQuality, "set audio quality (codec-specific)",
            "quality");
    row("ar", I32 | AUD | PS, FO(audio_sample_rate), "set audio sampling rate (in Hz)", "rate");
    row("ac", I32 | AUD | PS, FO(audio_channels), "set number of audio channels", "channels");
    row("an", SW | AUD | FOFF, FO(audio_disable), "disable audio");
    handler("acodec", ARG | AUD | CTX, HandleCodecAlias,
            "force audio codec ('copy' to copy stream)", "codec");
    handler("atag", ARG | ADV | AUD | CTX, HandleTypedAlias, "force audio tag/fourcc",
            "fourcc/tag");
    row("vol", I32 | AUD | INST, IO(audio_volume), "change audio volume (256=normal)", "volume");
    row("sample_fmt", TEXT | ADV | AUD | PS, FO(sample_fmts), "set sample format", "format");
    row("rmvol", F32 | AUD | PS, FO(rematrix_volume), "rematrix volume (as factor)", "volume");
    row("sn", SW | SUB | FOFF, FO(subtitle_disable), "disable subtitle");
    handler("scodec", ARG | SUB | CTX, HandleCodecAlias,
            "force subtitle codec ('copy' to copy stream)", "codec");
    handler("stag", ARG | ADV | SUB | CTX, HandleTypedAlias, "force subtitle tag/fourcc",
            "fourcc/tag");
    handler("vc", ARG | ADV | VID | GRAB, HandleDeprecatedGrab, "deprecated, use -channel",
            "channel");
    handler("tvstd", ARG | ADV | VID | GRAB, HandleDeprecatedGrab, "deprecated, use -standard",
            "standard");
    row("isync", SW | ADV | GRAB | INST, IO(input_sync), "sync read on input", "");
    row("muxdelay", F32 | ADV | FOFF, FO(mux_max_delay), "set the maximum demux-decode delay",
        "seconds");
    row("muxpreload", F32 | ADV | FOFF, FO(mux_preload), "set the initial demux-decode delay",
        "seconds");
    row("bsf", TEXT | PS, FO(bitstream_filters), "A comma-separated list of bitstream filters",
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
    handler("dcodec", ARG | OPT_DATA | CTX, HandleCodecAlias,
            "force data codec ('copy' to copy stream)", "codec");
    row("dn", SW | VID | FOFF, FO(data_disable), "disable data");
    handler("default", ARG | ADV | VID | AUD, HandleConverterGeneric, "generic catch all option",
            "");
    return t;
}

#undef FO
#undef IO

}  // namespace

OptionTable ConverterOptionTable() {
    static const std::vector<OptionRow> table = BuildTable(true, HandleHelp);
    return table;
}

OptionTable TranscoderOptionTable() {
    static const std::vector<OptionRow> table = BuildTable(false, HandleTranscoderHelp);
    return table;
}

}  // namespace qbconv

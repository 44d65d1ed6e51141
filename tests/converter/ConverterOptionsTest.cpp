// The converter's option table through ConvertFiles: what each row stores,
// per-stream values with their specifiers, and the per-file resets.
#include <gtest/gtest.h>

#include <cstring>

#include "ConverterTestSupport.h"
#include "core/ConverterImpl.h"
#include "core/ConverterTable.h"
#include "options/OptionParser.h"

using namespace convtest;
using qbconv::CConverterImpl;
using qbopt::FileOptions;

namespace {

// Runs the converter once, in the constructor, on the given arguments with a recording stage, and
// keeps the result. log is a member and is built before the constructor body runs, so it captures
// the whole run. Out() uses at(), so asking for a missing output throws.
struct ArgRun {
    RecordingStage* stage;
    CConverterImpl conv;
    LogCapture log;
    SConvertResult result{};
    explicit ArgRun(std::vector<std::string> args,
                    std::unique_ptr<RecordingStage> s = std::make_unique<RecordingStage>())
        : stage(s.get()), conv(std::move(s)) {
        Args a(args);
        conv.ConvertFiles(a.argc(), a.argv(), nullptr, 0);
        conv.GetLastResult(&result);
    }
    const OpenedFile& Out(size_t i = 0) { return stage->outputs.at(i); }
};

// Renders a per-stream list as "[specifier]value;" per entry, with kind choosing which value
// member is read ('t' text, 'i' int32, 'l' int64, 'f' float, 'd' double). For example, v/mpeg4
// then a:1/aac gives "[v]mpeg4;[a:1]aac;". Floats print with six decimals ("1.500000"). Any other
// kind prints only the brackets and ';'.
std::string Entries(const qbopt::PerStreamList& l, char kind) {
    std::string s;
    for (const qbopt::SpecifiedValue& v : l.entries) {
        s += "[" + v.specifier + "]";
        switch (kind) {
        case 't':
            s += v.text;
            break;
        case 'i':
            s += std::to_string(v.number.i32);
            break;
        case 'l':
            s += std::to_string(v.number.i64);
            break;
        case 'f':
            s += std::to_string(v.number.f32);
            break;
        case 'd':
            s += std::to_string(v.number.f64);
            break;
        }
        s += ";";
    }
    return s;
}

// The table has 130 rows. FindRow returns a pointer into the table, so y[1] and y[2] are the two
// rows stored after "y". Lookup ignores everything from the first ':' on, but it is not a prefix
// match: "co" finds nothing. Every row has exactly one of a value slot or a handler, and a value
// row takes an argument unless it is a switch.
TEST(ConverterTable, HasItsRowsInOrder) {
    qbopt::OptionTable t = qbconv::ConverterOptionTable();
    ASSERT_EQ(t.size(), 130u);
    EXPECT_STREQ(t[0].name, "L");
    EXPECT_STREQ(t[17].name, "max_alloc");
    EXPECT_STREQ(t[18].name, "f");
    const qbopt::OptionRow* y = qbopt::FindRow(t, "y");
    ASSERT_NE(y, nullptr);
    EXPECT_STREQ(y[1].name, "concat");
    EXPECT_STREQ(y[2].name, "n");
    EXPECT_STREQ(t[t.size() - 1].name, "default");
    // Names match up to the first ':'.
    EXPECT_EQ(qbopt::FindRow(t, "b:v"), qbopt::FindRow(t, "b"));
    EXPECT_EQ(qbopt::FindRow(t, "c:a:1"), qbopt::FindRow(t, "c"));
    EXPECT_EQ(qbopt::FindRow(t, "co"), nullptr);
    for (const qbopt::OptionRow& r : t) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(r.HasValue() != (r.handler != nullptr)) << "a value slot or a handler";
        if (r.HasValue()) {
            EXPECT_EQ(r.TakesArg(), !(r.flags & qbopt::OPT_SWITCH));
        }
    }
}

// The transcoder table is the converter table with "concat" removed: the same order, flags and
// help, with a null help counted as empty. j advances only on rows that are not skipped.
TEST(TranscoderTable, SameRowsWithoutConcat) {
    qbopt::OptionTable conv = qbconv::ConverterOptionTable();
    qbopt::OptionTable glob = qbconv::TranscoderOptionTable();
    ASSERT_EQ(glob.size(), 129u);
    EXPECT_EQ(qbopt::FindRow(glob, "concat"), nullptr);
    for (size_t i = 0, j = 0; i < conv.size(); i++) {
        if (std::strcmp(conv[i].name, "concat") == 0) continue;
        SCOPED_TRACE(conv[i].name);
        EXPECT_STREQ(glob[j].name, conv[i].name);
        EXPECT_EQ(glob[j].flags, conv[i].flags);
        EXPECT_STREQ(glob[j].help ? glob[j].help : "", conv[i].help ? conv[i].help : "");
        j++;
    }
    // Its help adds the option classes.
    qbopt::ParseContext ctx;
    // A bare parse context over the transcoder table. Unlike the converter's help, its "h" output
    // lists the codec and scaler class options.
    ctx.table = glob;
    qbconv::ConverterState state;
    ctx.tool = &state;
    testing::internal::CaptureStdout();
    qbopt::ParseOption(ctx, "h", nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\nVideo options:\n"), std::string::npos);
    EXPECT_NE(out.find("AVCodecContext AVOptions:"), std::string::npos);
    EXPECT_NE(out.find("SWScaler AVOptions:"), std::string::npos);
    LogCapture log;
    qbopt::OptionSets sets;
    ctx.optionSets = &sets;
    // With option sets attached, "concat" is rejected as unrecognized by this table.
    EXPECT_LT(qbopt::ParseOption(ctx, "concat", "1"), 0);
    EXPECT_TRUE(log.Has("Unrecognized option 'concat'\n")) << log.All();
}

// Option block rows: the value each vector leaves in the block.
TEST(ConverterOptions, BlockRows) {
    // field is a pointer to an int32 member of the option block, so one loop can check a different
    // row in each case.
    struct Case {
        std::vector<std::string> args;
        int32_t qbconv::ConverterOptionBlock::*field;
        int32_t expected;
    } cases[] = {
        {{"-y"}, &qbconv::ConverterOptionBlock::overwrite, 1},
        {{"-n"}, &qbconv::ConverterOptionBlock::no_overwrite, 1},
        {{"-concat"}, &qbconv::ConverterOptionBlock::concat, 1},
        {{"-noconcat"}, &qbconv::ConverterOptionBlock::concat, 0},
        {{"-nostats"}, &qbconv::ConverterOptionBlock::print_stats, 0},
        {{"-benchmark"}, &qbconv::ConverterOptionBlock::benchmark, 1},
        {{"-vol", "512"}, &qbconv::ConverterOptionBlock::audio_volume, 512},
        {{"-vol", "0x10"}, &qbconv::ConverterOptionBlock::audio_volume, 16},
        {{"-async", "1"}, &qbconv::ConverterOptionBlock::audio_sync, 1},
        {{"-copytb", "0"}, &qbconv::ConverterOptionBlock::copy_tb, 0},
        {{"-dc", "10"}, &qbconv::ConverterOptionBlock::intra_dc_precision, 10},
        {{"-sameq"}, &qbconv::ConverterOptionBlock::same_quant, 1},
        {{"-same_quant"}, &qbconv::ConverterOptionBlock::same_quant, 1},
        {{"-isync"}, &qbconv::ConverterOptionBlock::input_sync, 1},
        {{"-loop_output", "3"}, &qbconv::ConverterOptionBlock::loop_output, 3},
        {{"-xerror"}, &qbconv::ConverterOptionBlock::exit_on_error, 1},
        {{"-vdt", "5"}, &qbconv::ConverterOptionBlock::video_discard, 5},
    };
    // "-i in out" is appended so each run reaches transcode, where the stage snapshots the block.
    // "0x10" storing 16 shows that hex is accepted.
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-i", "in", "out"});
        ArgRun r(args);
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
        EXPECT_EQ(r.stage->blockAtTranscode.*c.field, c.expected);
    }
    // Float rows are checked separately because their fields are not int32.
    ArgRun f({"-adrift_threshold", "0.5", "-dts_delta_threshold", "2.5", "-i", "in", "out"});
    EXPECT_FLOAT_EQ(f.stage->blockAtTranscode.audio_drift_threshold, 0.5f);
    EXPECT_FLOAT_EQ(f.stage->blockAtTranscode.dts_delta_threshold, 2.5f);
}

// Per-file rows and per-stream lists, as the output file's record holds them.
TEST(ConverterOptions, PerFileAndPerStreamRows) {
    // Each case shows one or more list fields of the output record through Entries. The aliases
    // (-vcodec, -vframes, -aq, -vtag, -absf and others) add the specifier implied by their name;
    // plain forms leave it empty. "1e3" becomes 1000. -t 1.5 and -ss 00:01:02 are stored in
    // microseconds (1500000 and 62000000). -streamid 2:33 then 0:7 fills a map by stream index,
    // which gives "7,0,33,". -timestamp becomes a creation_time metadata entry.
    struct Case {
        std::vector<std::string> args;
        std::function<std::string(const FileOptions&)> show;
        std::string expected;
    } cases[] = {
        {{"-f", "gif"}, [](const FileOptions& o) { return o.format; }, "gif"},
        {{"-c", "copy"},
         [](const FileOptions& o) { return Entries(o.codec_names, 't'); },
         "[]copy;"},
        {{"-c:v", "mpeg4", "-c:a:1", "aac"},
         [](const FileOptions& o) { return Entries(o.codec_names, 't'); },
         "[v]mpeg4;[a:1]aac;"},
        {{"-vcodec", "gif", "-acodec", "pcm_s16le", "-scodec", "ass", "-dcodec", "copy"},
         [](const FileOptions& o) { return Entries(o.codec_names, 't'); },
         "[v]gif;[a]pcm_s16le;[s]ass;[d]copy;"},
        {{"-ar", "1e3", "-ar:a:1", "48000"},
         [](const FileOptions& o) { return Entries(o.audio_sample_rate, 'i'); },
         "[]1000;[a:1]48000;"},
        {{"-ac", "2"}, [](const FileOptions& o) { return Entries(o.audio_channels, 'i'); }, "[]2;"},
        {{"-rmvol", "1.5"},
         [](const FileOptions& o) { return Entries(o.rematrix_volume, 'f'); },
         "[]1.500000;"},
        {{"-frames:v", "10", "-vframes", "20", "-aframes", "30", "-dframes", "40"},
         [](const FileOptions& o) { return Entries(o.max_frames, 'l'); },
         "[v]10;[v]20;[a]30;[d]40;"},
        {{"-q:v", "2", "-qscale", "3", "-aq", "4"},
         [](const FileOptions& o) { return Entries(o.qscale, 'd'); },
         "[v]2.000000;[]3.000000;[a]4.000000;"},
        {{"-vf", "scale=320:240", "-filter:a", "volume=2"},
         [](const FileOptions& o) { return Entries(o.filters, 't'); },
         "[v]scale=320:240;[a]volume=2;"},
        {{"-vtag", "xvid", "-atag", "mp4a", "-stag", "tx3g", "-tag:v:0", "avc1"},
         [](const FileOptions& o) { return Entries(o.codec_tags, 't'); },
         "[v]xvid;[a]mp4a;[s]tx3g;[v:0]avc1;"},
        {{"-absf", "aac_adtstoasc", "-vbsf", "h264_mp4toannexb", "-bsf:s", "null"},
         [](const FileOptions& o) { return Entries(o.bitstream_filters, 't'); },
         "[a]aac_adtstoasc;[v]h264_mp4toannexb;[s]null;"},
        {{"-r", "25", "-s", "320x240", "-aspect", "4:3", "-pix_fmt", "rgb24"},
         [](const FileOptions& o) {
             return Entries(o.frame_rates, 't') + Entries(o.frame_sizes, 't') +
                    Entries(o.frame_aspect_ratios, 't') + Entries(o.frame_pix_fmts, 't');
         },
         "[]25;[]320x240;[]4:3;[]rgb24;"},
        {{"-metadata", "title=x", "-metadata:s:a:0", "language=eng"},
         [](const FileOptions& o) { return Entries(o.metadata, 't'); },
         "[]title=x;[s:a:0]language=eng;"},
        {{"-copyinkf", "-nocopyinkf:v", "-force_fps", "-top", "1"},
         [](const FileOptions& o) {
             return Entries(o.copy_initial_nonkeyframes, 'i') + Entries(o.force_fps, 'i') +
                    Entries(o.top_field_first, 'i');
         },
         "[]1;[v]0;[]1;[]1;"},
        {{"-t", "1.5", "-ss", "00:01:02", "-fs", "1000"},
         [](const FileOptions& o) {
             return std::to_string(o.recording_time) + "," + std::to_string(o.start_time) + "," +
                    std::to_string(o.limit_filesize);
         },
         "1500000,62000000,1000"},
        {{"-muxdelay", "0.25", "-muxpreload", "0.5", "-map_chapters", "1"},
         [](const FileOptions& o) {
             return std::to_string(o.mux_max_delay) + "," + std::to_string(o.mux_preload) + "," +
                    std::to_string(o.chapters_input_file);
         },
         "0.250000,0.500000,1"},
        {{"-vn", "-an", "-sn", "-dn"},
         [](const FileOptions& o) {
             return std::to_string(o.video_disable) + std::to_string(o.audio_disable) +
                    std::to_string(o.subtitle_disable) + std::to_string(o.data_disable);
         },
         "1111"},
        {{"-streamid", "2:33", "-streamid", "0:7"},
         [](const FileOptions& o) {
             std::string s;
             for (int v : o.streamid_map) s += std::to_string(v) + ",";
             return s;
         },
         "7,0,33,"},
        {{"-attach", "font.ttf", "-attach", "cover.png"},
         [](const FileOptions& o) { return o.attachments.at(0) + "," + o.attachments.at(1); },
         "font.ttf,cover.png"},
        {{"-timestamp", "2012-04-01 10:20:30Z"},
         [](const FileOptions& o) { return Entries(o.metadata, 't'); },
         "[]creation_time=2012-04-01T10:20:30+0000;"},
        {{"-pre:v", "slow", "-map_metadata", "0:1", "-force_key_frames", "0,5", "-rc_override",
          "0,10,2"},
         [](const FileOptions& o) {
             return Entries(o.presets, 't') + Entries(o.metadata_map, 't') +
                    Entries(o.forced_key_frames, 't') + Entries(o.rc_overrides, 't');
         },
         "[v]slow;[]0:1;[]0,5;[]0,10,2;"},
        {{"-itsscale", "2", "-dump_attachment:t", "out.ttf", "-sample_fmt", "s16", "-intra_matrix",
          "8,8", "-inter_matrix", "16,16"},
         [](const FileOptions& o) {
             return Entries(o.ts_scale, 'd') + Entries(o.dump_attachment, 't') +
                    Entries(o.sample_fmts, 't') + Entries(o.intra_matrices, 't') +
                    Entries(o.inter_matrices, 't');
         },
         "[]2.000000;[t]out.ttf;[]s16;[]8,8;[]16,16;"},
    };
    // Options are placed after "-i in" so they apply to the output, whose record is what gets
    // checked.
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-i", "in"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("out");
        ArgRun r(args);
        SCOPED_TRACE(c.args[0]);
        ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason << "\n" << r.log.All();
        EXPECT_EQ(c.show(r.Out().options), c.expected);
    }
}

// Options before -i apply to that input and are then cleared for the next file. out1 gets -vn,
// out2 gets only the defaults (no recording or size limit, mux delay 0.7, automatic chapters), and
// out3 gets its own -t 3 as 3000000 microseconds.
TEST(ConverterOptions, PerFileValuesResetAfterEachFile) {
    ArgRun r({"-t", "5", "-c:v", "rawvideo", "-i", "in", "-vn", "out1", "out2", "-t", "3", "out3"});
    ASSERT_EQ(r.stage->inputs.size(), 1u);
    ASSERT_EQ(r.stage->outputs.size(), 3u);
    EXPECT_EQ(r.stage->inputs[0].options.recording_time, 5000000);
    EXPECT_EQ(Entries(r.stage->inputs[0].options.codec_names, 't'), "[v]rawvideo;");
    // An input's -t stays for the file after it; everything else is cleared.
    EXPECT_EQ(r.Out(0).options.recording_time, 5000000);
    EXPECT_TRUE(r.Out(0).options.codec_names.entries.empty());
    EXPECT_EQ(r.Out(0).options.video_disable, 1);
    EXPECT_EQ(r.Out(1).options.recording_time, qbopt::kNoRecordingLimit);
    EXPECT_EQ(r.Out(1).options.video_disable, 0);
    EXPECT_EQ(r.Out(1).options.limit_filesize, qbopt::kNoSizeLimit);
    EXPECT_FLOAT_EQ(r.Out(1).options.mux_max_delay, 0.7f);
    EXPECT_EQ(r.Out(1).options.chapters_input_file, qbopt::kChaptersAuto);
    EXPECT_EQ(r.Out(2).options.recording_time, 3000000);
}

// Converter state the handlers remember.
TEST(ConverterOptions, RememberedValues) {
    // Runs "-i in <extra> out" with a stage whose transcode calls check on the converter state
    // during the run. check is captured by value, so the lambda outlives this call safely. Each
    // call also expects exactly one transcode.
    auto stateAt = [](std::vector<std::string> extra, auto check) {
        auto stage = std::make_unique<RecordingStage>();
        stage->transcode = [check](qbconv::ConverterState& c) {
            check(c);
            return 0;
        };
        std::vector<std::string> args = {"-i", "in"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("out");
        ArgRun r(args, std::move(stage));
        EXPECT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason << r.log.All();
        EXPECT_EQ(r.stage->transcodeCalls, 1);
    };
    stateAt({"-vcodec", "mpeg4", "-acodec", "aac", "-scodec", "mov_text"},
            [](qbconv::ConverterState& c) {
                EXPECT_EQ(c.video_codec_name, "mpeg4");
                EXPECT_EQ(c.audio_codec_name, "aac");
                EXPECT_EQ(c.subtitle_codec_name, "mov_text");
            });
    stateAt({"-pass", "2"}, [](qbconv::ConverterState& c) { EXPECT_EQ(c.pass, 2); });
    // -vsync accepts words in any letter case (cfr 1, vfr 2, passthrough 0) or numbers. A later
    // "-1" does not undo an earlier cfr. With no -vsync the value stays -1.
    stateAt({"-vsync", "cfr"}, [](qbconv::ConverterState& c) { EXPECT_EQ(c.video_sync, 1); });
    stateAt({"-vsync", "VFR"}, [](qbconv::ConverterState& c) { EXPECT_EQ(c.video_sync, 2); });
    stateAt({"-vsync", "passthrough"},
            [](qbconv::ConverterState& c) { EXPECT_EQ(c.video_sync, 0); });
    stateAt({"-vsync", "2"}, [](qbconv::ConverterState& c) { EXPECT_EQ(c.video_sync, 2); });
    stateAt({"-vsync", "cfr", "-vsync", "-1"},
            [](qbconv::ConverterState& c) { EXPECT_EQ(c.video_sync, 1); });
    stateAt({}, [](qbconv::ConverterState& c) { EXPECT_EQ(c.video_sync, -1); });
    stateAt({"-vstats_file", "stats.log"},
            [](qbconv::ConverterState& c) { EXPECT_EQ(c.stats_file_name, "stats.log"); });
    // -vstats without a name gives a generated name of the same length as "vstats_000000.log" that
    // starts with "vstats_".
    stateAt({"-vstats"}, [](qbconv::ConverterState& c) {
        EXPECT_EQ(c.stats_file_name.size(), std::strlen("vstats_000000.log"));
        EXPECT_EQ(c.stats_file_name.rfind("vstats_", 0), 0u);
    });
}

// Generic options land in the converter's own option sets.
TEST(ConverterOptions, GenericOptionsReachTheConvertersSets) {
    // Generic options go to the output's codec or format dictionary, depending on the option;
    // probesize goes to the format side. A bare -b is stored as b:v with a warning. A repeated
    // -flags joins its values into one entry.
    struct Case {
        std::vector<std::string> args;
        std::string codec;   // expected codec dictionary
        std::string format;  // expected format dictionary
        const char* warning;
    } cases[] = {
        {{"-g", "25"}, "g=25;", "", nullptr},
        {{"-b:v", "1M"}, "b:v=1M;", "", nullptr},
        {{"-b", "800k"}, "b:v=800k;", "", "Please use -b:a or -b:v, -b is ambiguous\n"},
        {{"-b:a", "128k"}, "b:a=128k;", "", nullptr},
        {{"-vb", "900k"}, "vb=900k;", "", nullptr},
        {{"-flags", "+global_header", "-flags", "+bitexact"},
         "flags=+global_header+bitexact;",
         "",
         nullptr},
        {{"-probesize", "5000000"}, "", "probesize=5000000;", nullptr},
        {{"-debug", "1"}, "debug=1;", "", nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-i", "in"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("out");
        ArgRun r(args);
        SCOPED_TRACE(c.args[0]);
        ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason << r.log.All();
        EXPECT_EQ(r.Out().codecDict, c.codec);
        EXPECT_EQ(r.Out().formatDict, c.format);
        if (c.warning) {
            EXPECT_EQ(r.log.LevelOf(c.warning), AV_LOG_WARNING);
        }
    }
    // Returns the process-wide log level to INFO for the tests after this one.
    av_log_set_level(AV_LOG_INFO);
}

// Scaler options go to the converter's scaler object, also after a run
// that failed in mid-parse released the sets (no null object behind them).
TEST(ConverterOptions, ScalerOptionsAfterAFailedRun) {
    // The first run fails at -croptop, before -sws_flags is reached. The second run on the same
    // converter must still apply the scaler flag to its output. The input recorded before it shows
    // bicubic, and the scaler set is still present afterwards.
    auto stage = std::make_unique<RecordingStage>();
    RecordingStage* st = stage.get();
    CConverterImpl conv(std::move(stage));
    Args bad{"-i", "in", "-croptop", "2", "-sws_flags", "bilinear", "out"};
    conv.ConvertFiles(bad.argc(), bad.argv(), nullptr, 0);
    Args good{"-i", "in", "-sws_flags", "bilinear", "out"};
    conv.ConvertFiles(good.argc(), good.argv(), nullptr, 0);
    SConvertResult r{};
    conv.GetLastResult(&r);
    EXPECT_EQ(r.eOutcome, CONVERT_DONE) << r.szReason;
    ASSERT_EQ(st->outputs.size(), 1u);
    EXPECT_EQ(st->outputs[0].scalerFlags, SWS_BILINEAR);
    EXPECT_EQ(st->inputs.back().scalerFlags, SWS_BICUBIC) << "a new scaler object after each file";
    EXPECT_NE(conv.State().option_sets.Scaler(), nullptr);
}

// An unknown scaler flag fails the run under the sws_flags name. The logged line ends in ".\n",
// which the result's reason does not carry.
TEST(ConverterOptions, BadScalerValueNamesTheOption) {
    ArgRun r({"-i", "in", "-sws_flags", "nosuchflag", "out"});
    EXPECT_EQ(r.result.eOutcome, CONVERT_FAILED);
    EXPECT_STREQ(r.result.szOption, "sws_flags");
    EXPECT_STREQ(r.result.szReason, "Error setting option sws_flags");
    EXPECT_EQ(r.log.LevelOf("Error setting option sws_flags.\n"), AV_LOG_ERROR) << r.log.All();
}

// These file options are passed to the stage as "name=value" words, in command-line order.
TEST(ConverterOptions, FileOptionsGoToTheStage) {
    ArgRun r({"-i", "in", "-map", "0:v", "-map_channel", "0.1.0", "-target", "pal-dvd", "-vpre",
              "fast", "-fpre", "x.ffpreset", "out"});
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    EXPECT_EQ(r.stage->fileOptionWords,
              (std::vector<std::string>{"map=0:v", "map_channel=0.1.0", "target=pal-dvd",
                                        "vpre=fast", "fpre=x.ffpreset"}));
}

// "-" is taken as an output name. "--" is not recorded itself, and every argument after it, even
// "-out" and "-y", is a file name.
TEST(ConverterOptions, DashDashAndDashAreFileNames) {
    ArgRun r({"-i", "in", "-", "--", "-out", "-y"});
    ASSERT_EQ(r.stage->outputs.size(), 3u);
    EXPECT_EQ(r.Out(0).name, "-");
    EXPECT_EQ(r.Out(1).name, "-out");
    EXPECT_EQ(r.Out(2).name, "-y");
}

// -tvstd and -vc log a deprecation warning that names their replacements.
TEST(ConverterOptions, DeprecatedGrabOptionsWarnAndForward) {
    ArgRun r({"-i", "in", "-tvstd", "pal", "out"});
    EXPECT_EQ(r.log.LevelOf("This option is deprecated, use -standard.\n"), AV_LOG_WARNING);
    ArgRun v({"-i", "in", "-vc", "1", "out"});
    EXPECT_EQ(v.log.LevelOf("This option is deprecated, use -channel.\n"), AV_LOG_WARNING);
}

// Named levels map to their numbers (warning 24, debug 48, quiet -8), and a number is used as
// given. After the rejected "loud", the level read back is 0. The level is then set back to INFO
// for the tests after this one.
TEST(ConverterOptions, LogLevelOptionsSetTheLevel) {
    struct Case {
        const char* opt;
        const char* value;
        int level;
    } cases[] = {{"-loglevel", "warning", 24},
                 {"-v", "99", 99},
                 {"-loglevel", "debug", 48},
                 {"-v", "quiet", -8}};
    for (const Case& c : cases) {
        ArgRun r({c.opt, c.value, "-i", "in", "out"});
        EXPECT_EQ(av_log_get_level(), c.level) << c.opt << " " << c.value;
    }
    ArgRun bad({"-loglevel", "loud", "-i", "in", "out"});
    EXPECT_EQ(av_log_get_level(), 0);
    av_log_set_level(AV_LOG_INFO);
}

}  // namespace

// The packet loop of a run.
#include "transcode/PacketLoop.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/time.h>
}

#include "records/ConverterState.h"
#include "transcode/Concatenation.h"
#include "transcode/FrameCoding.h"
#include "transcode/InputOpening.h"
#include "transcode/KeyCommands.h"
#include "transcode/KeyPoll.h"
#include "transcode/Progress.h"
#include "transcode/StageSupport.h"
#include "transcode/StreamCopy.h"
#include "transcode/TranscodeSetup.h"

namespace qbconv {

namespace {

// Rate emulation: both times are in µs, and the call sleeps until wall-clock time since wall_start
// catches up with the stream's frame_time. For example, a frame_time of 2,000,000 with 1,500,000
// elapsed sleeps 0.5 s; a stream that is already behind does not sleep.
void PaceInput(const InputStreamEntry& ist) {
    const int64_t elapsed = av_gettime() - ist.wall_start;
    if (ist.frame_time > elapsed) av_usleep(static_cast<unsigned>(ist.frame_time - elapsed));
}

// Acts on one key; true when the loop should end.
bool HandleKey(ConverterState& conv, int key) {
    // Only 'q' ends the loop. 'h' cycles from no dump to packet dump, then to dump with hex, then
    // back to none, and each press also sets the debug log level.
    switch (key) {
    case 'q':
        return true;
    case '+':
        av_log_set_level(av_log_get_level() + 10);
        break;
    case '-':
        av_log_set_level(av_log_get_level() - 10);
        break;
    case 's':
        conv.options.qp_hist ^= 1;
        break;
    case 'h':
        if (conv.options.hex_dump)
            conv.options.hex_dump = conv.options.dump = 0;
        else if (conv.options.dump)
            conv.options.hex_dump = 1;
        else
            conv.options.dump = 1;
        av_log_set_level(AV_LOG_DEBUG);
        break;
    case '?':
        std::fprintf(
            stderr,
            "key    function\n?      show this help\n+      increase verbosity\n-      decrease "
            "verbosity\nc      Send command to filtergraph\nD      cycle through available debug "
            "modes\nh      dump packets/hex press to cycle through the 3 states\nq      quit\ns    "
            "  "
            "Show QP histogram\n");
        break;
    default:
        break;
    }
    return false;
}

// Index of the input file whose output is furthest behind, or -1.
int ChooseInputFile(ConverterState& conv, TranscodeLists& lists) {
    // A stream that reaches its frame limit, by packets written or frames encoded, marks every
    // stream of its output file as done. Streams are skipped when done, when they have no source,
    // when their input is waiting (no_packet), or when their output has passed its size limit.
    // Among inputs not at EOF, input_sync picks the smallest input frame_time, and otherwise the
    // smallest output time in seconds. An unset mux_time counts as 0, so streams that have written
    // nothing are served first.
    int chosen = -1;
    int64_t bestIn = INT64_MAX;
    double bestOut = 1e100;
    for (auto& ost : lists.output_streams) {
        if (ost->packets_written >= ost->frame_limit || ost->frames_encoded >= ost->frame_limit)
            for (auto& other : lists.output_streams)
                if (other->output_file == ost->output_file) other->limit_reached = 1;
        if (ost->limit_reached || ost->source_stream < 0) continue;
        const InputStreamEntry& ist = *lists.input_streams[ost->source_stream];
        const InputFileEntry& file = *lists.input_files[ist.input_file];
        const OutputFileEntry& out = *lists.output_files[ost->output_file];
        if (file.no_packet) continue;
        if (out.size_limit != UINT64_MAX && out.ctx->pb && avio_tell(out.ctx->pb) >= 0 &&
            static_cast<uint64_t>(avio_tell(out.ctx->pb)) >= out.size_limit)
            continue;
        if (!file.eof_reached) {
            const double outTime =
                ost->mux_time == AV_NOPTS_VALUE
                    ? 0.0
                    : static_cast<double>(ost->mux_time) * av_q2d(ost->stream->time_base);
            if (conv.options.input_sync ? ist.frame_time < bestIn : outTime < bestOut) {
                bestIn = ist.frame_time;
                bestOut = outTime;
                chosen = ist.input_file;
            }
        }
    }
    return chosen;
}

// The file offset, kept in µs, is rescaled to the stream's time base and added, and then
// time_scale is applied. Only formats flagged AVFMT_TS_DISCONT, without copy_ts, get the jump
// check.
void CorrectTimestamps(ConverterState& conv, InputFileEntry& file, InputStreamEntry& ist,
                       AVPacket* pkt, bool logDiscontinuity) {
    const AVRational tb = ist.stream->time_base;
    if (file.ts_offset) {
        const int64_t offset = av_rescale_q(file.ts_offset, AV_TIME_BASE_Q, tb);
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset;
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset;
    }
    if (ist.time_scale != 1.0) {
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts = static_cast<int64_t>(pkt->dts * ist.time_scale);
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts = static_cast<int64_t>(pkt->pts * ist.time_scale);
    }
    if ((file.ctx->iformat->flags & AVFMT_TS_DISCONT) && pkt->dts != AV_NOPTS_VALUE &&
        ist.next_time != AV_NOPTS_VALUE && !conv.options.copy_ts) {
        const int64_t dtsUs = av_rescale_q(pkt->dts, tb, AV_TIME_BASE_Q);
        // A jump beyond the threshold (in either direction, or forward only for non-subtitles), or
        // a dts behind frame_time, is absorbed into the file's ts_offset so later packets shift
        // too. For example, with a 10 s threshold, an expected next_time of 5 s and a dts of 60 s,
        // delta is 55 s; ts_offset drops by 55 s and this packet goes back to 5 s.
        const int64_t delta = dtsUs - ist.next_time;
        const double limit = conv.options.dts_delta_threshold * 1000000.0;
        if (delta < -limit ||
            (delta > limit && ist.stream->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) ||
            dtsUs + 1 < ist.frame_time) {
            file.ts_offset -= delta;
            if (logDiscontinuity)
                av_log(nullptr, AV_LOG_DEBUG, "timestamp discontinuity %lld, new offset= %lld\n",
                       static_cast<long long>(delta), static_cast<long long>(file.ts_offset));
            const int64_t d = av_rescale_q(delta, AV_TIME_BASE_Q, tb);
            pkt->dts -= d;
            if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= d;
        }
    }
}

// -shortest: every output ends where the input that ended first ended (its
// streams' latest time); what encoders still hold past it is not written.
void EndOutputsWithInput(TranscodeLists& lists, int fileIndex) {
    // The end is the latest next_time among the file's non-ignored streams. Each output stream's
    // end_time is then made relative to its file's start_offset, so an end of 10 s with a start
    // offset of 2 s gives 8 s. If no stream has a time, nothing changes.
    int64_t end = AV_NOPTS_VALUE;
    for (const auto& ist : lists.input_streams)
        if (ist->input_file == fileIndex && !ist->ignored && ist->next_time != AV_NOPTS_VALUE)
            end = end == AV_NOPTS_VALUE ? ist->next_time : std::max(end, ist->next_time);
    if (end == AV_NOPTS_VALUE) return;
    for (auto& ost : lists.output_streams)
        ost->end_time = end - lists.output_files[ost->output_file]->start_offset;
}

// A finished run must have written every audio and video stream it was
// asked for; the failure names the first cause: the source's read error,
// or that the source gave nothing for it.
int CheckEveryStreamWritten(ConverterState& conv, const TranscodeLists& lists) {
    // Skipped are streams that wrote something, streams with no source, attachments, and anything
    // other than audio or video. Only the first stream that wrote nothing is reported.
    for (const auto& ost : lists.output_streams) {
        const AVMediaType type = ost->stream->codecpar->codec_type;
        if (ost->packets_written || ost->source_stream < 0 || !ost->attachment_file.empty() ||
            (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO))
            continue;
        const InputStreamEntry& ist = *lists.input_streams[ost->source_stream];
        const InputFileEntry& file = *lists.input_files[ist.input_file];
        if (file.read_error) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(file.read_error, text, sizeof(text));
            return conv.FatalError(
                kStepTranscode, file.read_error, "",
                "Output stream #%d:%d got no packet: reading input file #%d (%s) failed: %s\n",
                ost->output_file, ost->stream_index, ist.input_file, file.filename.c_str(), text);
        }
        return conv.FatalError(kStepTranscode, AVERROR_INVALIDDATA, "",
                               "Output stream #%d:%d got no packet from input stream #%d:%d\n",
                               ost->output_file, ost->stream_index, ist.input_file,
                               ist.stream->index);
    }
    return 0;
}

void CloseRun(ConverterState& conv, LoopParts& parts) {
    // Coding is closed before the file handles. Outputs flagged AVFMT_NOFILE own no handle here,
    // so theirs is left alone.
    parts.coding.Close(conv, parts.lists);
    for (auto& out : parts.lists.output_files)
        if (out->ctx->pb && !(out->ctx->oformat->flags & AVFMT_NOFILE)) avio_closep(&out->ctx->pb);
    conv.video_out.clear();
    conv.video_out.shrink_to_fit();
}

}  // namespace

int ProcessInputPacket(ConverterState& conv, LoopParts& parts, InputStreamEntry& ist,
                       AVPacket* pkt) {
    // The first packet seeds next_time from frame_time. A packet dts then sets both times, except
    // for video that is being decoded.
    if (ist.next_time == AV_NOPTS_VALUE) ist.next_time = ist.frame_time;
    const AVCodecParameters* par = ist.stream->codecpar;
    if (pkt && pkt->dts != AV_NOPTS_VALUE && (par->codec_type != AVMEDIA_TYPE_VIDEO || !ist.decode))
        ist.next_time = ist.frame_time =
            av_rescale_q(pkt->dts, ist.stream->time_base, AV_TIME_BASE_Q);
    if (ist.decode) {
        const int err = parts.coding.DecodePacket(conv, parts.lists, ist, pkt);
        if (err < 0) return err;
    } else {
        if (parts.lists.input_files[ist.input_file]->rate_emu) PaceInput(ist);
        ist.frame_time = ist.next_time;
        // For copied streams, the next time is predicted. Audio advances by
        // frame_size/sample_rate, so 1024 samples at 48000 Hz is 21333 µs. Video advances by the
        // packet duration, or otherwise by one frame at avg_frame_rate, which is 40000 µs at 25
        // fps.
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0) {
            ist.next_time += static_cast<int64_t>(par->frame_size) * 1000000 / par->sample_rate;
        } else if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (pkt && pkt->duration > 0) {
                ist.next_time += av_rescale_q(pkt->duration, ist.stream->time_base, AV_TIME_BASE_Q);
            } else if (ist.stream->avg_frame_rate.num) {
                // 5.1 keeps the demuxer's codec time base private: the stream's frame rate stands
                // in.
                ist.next_time +=
                    av_rescale_q(1, av_inv_q(ist.stream->avg_frame_rate), AV_TIME_BASE_Q);
            }
        }
    }
    // A drain call (null pkt) ends here, since copying outputs need a packet.
    if (!pkt) return 0;
    // index is the stream's position in lists.input_streams, which is how outputs name their
    // source.
    const int32_t index = parts.lists.input_files[ist.input_file]->first_stream + ist.stream->index;
    // The last output to copy the packet takes its data; earlier ones reference it.
    OutputStreamEntry* pending = nullptr;
    // Copying is held back by one output, so every copy except the last gets false and the last
    // gets true. Any copy failure becomes EIO, which RunTranscoding treats as a write failure.
    for (auto& ost : parts.lists.output_streams) {
        if (!ost->copy_packets || ost->encode) continue;
        if (!OutputAcceptsInput(ist, index, *ost, *parts.lists.output_files[ost->output_file]))
            continue;
        if (pending && CopyPacket(conv, parts.lists, ist, *pending, pkt, false) < 0)
            return AVERROR(EIO);
        pending = ost.get();
    }
    if (pending && CopyPacket(conv, parts.lists, ist, *pending, pkt, true) < 0) return AVERROR(EIO);
    return 0;
}

int RunTranscoding(ConverterState& conv, LoopParts parts) {
    TranscodeLists& lists = parts.lists;
    int result = SetUpTranscoding(conv, lists, parts.coding);
    // The flavour hook sees the set-up result even when it failed, before the run is closed.
    if (parts.flavour->setup_done) parts.flavour->setup_done(conv, lists, result);
    if (result < 0) {
        CloseRun(conv, parts);
        return result;
    }
    const int64_t timerStart = av_gettime();
    int noPacketCount = 0;
    PacketPtr pkt(av_packet_alloc());
    if (!pkt) return conv.Fail(kStepTranscode, AVERROR(ENOMEM), "", "Out of memory");
    const StageFlavour& flavour = *parts.flavour;
    if (flavour.key_help && !conv.reading_stdin)
        av_log(nullptr, AV_LOG_INFO, "Press [q] to stop, [?] for help\n");
    // loop_running is set only while packets are being read.
    parts.interrupt.loop_running = 1;
    bool writeFailed = false;
    bool quitKey = false;
    int shortestFile = -1;  // the input whose end finished a -shortest run
    for (;;) {
        // Stop is checked both before and after the pause gate, so a stop that arrives during a
        // pause ends the loop without reading another packet.
        if (conv.stop_requested.load()) break;
        if (flavour.leave_on_termination && conv.termination_count.load()) break;
        conv.pause_gate.Pass();
        if (conv.stop_requested.load()) break;
        const int64_t now = av_gettime();
        if (!conv.reading_stdin) {
            if (conv.termination_count.load()) break;
            // Keys are polled at most every 100000 µs (100 ms), and never when stdin is an input
            // or in quiet mode. Each key goes to the flavour hook, to the key commands and then to
            // HandleKey.
            if (now - parts.lastKeyPoll >= 100000 && !conv.quiet) {
                const int key = PollKey(STDIN_FILENO);
                parts.lastKeyPoll = now;
                if (key > 0 && flavour.key_read) flavour.key_read(key);
                if (key > 0) RunKeyCommand(conv, lists, parts.coding, STDIN_FILENO, key);
                if (key > 0 && HandleKey(conv, key)) {
                    quitKey = true;
                    break;
                }
            }
        }
        const int fileIndex = ChooseInputFile(conv, lists);
        // When no input can be chosen but some input said EAGAIN, all no_packet flags are cleared
        // and the loop retries after 10 ms. Otherwise, with -concat, the next inputs are tried,
        // and if that fails too the loop ends.
        if (fileIndex < 0) {
            if (noPacketCount) {
                noPacketCount = 0;
                for (auto& f : lists.input_files) f->no_packet = 0;
                av_usleep(10000);
                continue;
            }
            if (conv.options.concat && parts.concat &&
                parts.concat->SwitchToNextInputs(conv, parts) == 0)
                continue;
            break;
        }
        InputFileEntry& file = *lists.input_files[fileIndex];
        int err = av_read_frame(file.ctx.get(), pkt.get());
        // EAGAIN marks the file so that ChooseInputFile skips it until a later read succeeds or
        // the retry above clears the flag.
        if (err == AVERROR(EAGAIN)) {
            file.no_packet = 1;
            noPacketCount++;
            continue;
        }
        // Any other error marks the file as ended. The first real error is kept for the final
        // report, and plain EOF does not count as one. With -shortest, the first input to end
        // stops reading for all inputs.
        if (err < 0) {
            file.eof_reached = 1;
            if (err != AVERROR_EOF && !file.read_error) file.read_error = err;
            if (conv.options.shortest) {
                shortestFile = fileIndex;
                break;
            }
            continue;
        }
        noPacketCount = 0;
        for (auto& f : lists.input_files) f->no_packet = 0;
        if (conv.options.dump)
            av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, pkt.get(), conv.options.hex_dump,
                             file.ctx->streams[pkt->stream_index]);
        // Packets of a stream index that has no record in this file, or of an ignored stream, are
        // dropped, but progress is still reported.
        if (pkt->stream_index >= file.stream_count ||
            lists.input_streams[file.first_stream + pkt->stream_index]->ignored) {
            av_packet_unref(pkt.get());
            parts.progress.Update(conv, lists, false, timerStart, now);
            continue;
        }
        InputStreamEntry& ist = *lists.input_streams[file.first_stream + pkt->stream_index];
        CorrectTimestamps(conv, file, ist, pkt.get(), flavour.log_discontinuity);
        err = ProcessInputPacket(conv, parts, ist, pkt.get());
        UnrefHeldPacket(pkt.get());
        // EIO means a copy could not be written and always ends the run. Other errors come from
        // decoding; they are logged and skipped unless exit_on_error is set.
        if (err == AVERROR(EIO)) {
            writeFailed = true;
            break;
        }
        if (err < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Error while decoding stream #%d:%d\n", fileIndex,
                   ist.stream->index);
            if (conv.options.exit_on_error) {
                writeFailed = true;
                break;
            }
            noPacketCount = 0;
            continue;
        }
        parts.progress.Update(conv, lists, false, timerStart, now);
    }
    parts.interrupt.loop_running = 0;
    if (flavour.loop_end) flavour.loop_end();
    // After a write failure there is no draining and no trailer. A failure is recorded only if
    // none was recorded before.
    if (writeFailed) {
        CloseRun(conv, parts);
        if (conv.run_result.outcome != CONVERT_FAILED)
            conv.Fail(kStepTranscode, AVERROR(EIO), "", "The packet loop failed");
        return AVERROR(EIO);
    }
    // The input that ended a -shortest run drains first: its last frames fix the end.
    for (auto& ist : lists.input_streams)
        if (ist->decode && ist->input_file == shortestFile)
            ProcessInputPacket(conv, parts, *ist, nullptr);
    // The end is fixed after the shortest input has drained and before the others drain, so their
    // frames past that end are cut.
    if (shortestFile >= 0) EndOutputsWithInput(lists, shortestFile);
    for (auto& ist : lists.input_streams)
        if (ist->decode && ist->input_file != shortestFile)
            ProcessInputPacket(conv, parts, *ist, nullptr);
    // Encoders are drained only after every decoder has been drained.
    parts.coding.DrainEncoders(conv, lists);
    // Trailers are written only for outputs whose header was written. Only the first trailer
    // failure sets result, while the remaining trailers are still written.
    for (size_t i = 0; i < lists.output_files.size(); i++) {
        OutputFileEntry& out = *lists.output_files[i];
        if (!out.header_written) continue;
        const int err = av_write_trailer(out.ctx.get());
        if (err < 0 && result >= 0)
            result = conv.Fail(kStepTranscode, err, "",
                               "Could not write the trailer of output file #" + std::to_string(i));
    }
    parts.progress.Update(conv, lists, true, timerStart, av_gettime());
    // A run ended by q, Stop or termination skips the check that every audio and video stream got
    // packets.
    const bool userEnded = quitKey || conv.stop_requested.load() || conv.termination_count.load();
    if (result >= 0 && !userEnded) result = CheckEveryStreamWritten(conv, lists);
    CloseRun(conv, parts);
    return result;
}

}  // namespace qbconv

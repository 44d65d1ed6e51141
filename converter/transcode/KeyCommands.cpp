// Filter-graph commands and debug flags from the keyboard.
#include "transcode/KeyCommands.h"

#include <poll.h>

#include <cstdio>

#include "records/ConverterState.h"
#include "transcode/FrameCoding.h"
#include "transcode/KeyPoll.h"

namespace qbconv {

// PollKey never blocks, so this loop does the waiting. On -1 ("nothing yet") it checks `stop`,
// then polls for up to 100 ms and reads again. A line that reaches 4095 bytes ends with k holding
// the last kept byte, so the caller treats it as finished.
int ReadKeyLine(int fd, std::string& line, const std::atomic<int32_t>* stop) {
    line.clear();
    int k = -1;
    while (line.size() < 4095) {
        k = PollKey(fd);
        if (k == '\n' || k == '\r') break;
        if (k > 0) {
            line.push_back(static_cast<char>(k));
            continue;
        }
        // End of input or a failed read: the line will not be finished.
        if (k == 0 || k < -1) break;
        if (stop && stop->load()) break;
        pollfd p{fd, POLLIN, 0};
        // Only an error or hang-up triggers the extra read. A ready byte or a time-out just loops
        // back to PollKey.
        if (poll(&p, 1, 100) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            // A hung-up terminal fails its reads with -1, which PollKey also gives for "nothing
            // yet".
            k = PollKey(fd);
            if (k == '\n' || k == '\r') break;
            if (k > 0) {
                line.push_back(static_cast<char>(k));
                continue;
            }
            k = 0;
            break;
        }
    }
    return k;
}

// The buffers start zeroed, so fields sscanf did not reach come out empty. The argument takes the
// rest of the line, spaces included: "drawtext -1 reinit text=a b" gives 4 fields with argument
// "text=a b". An empty line makes sscanf return EOF, which is reported as 0.
int ParseFilterCommand(const std::string& line, FilterCommand* cmd) {
    char target[64] = {}, command[256] = {}, argument[256] = {};
    double time = 0;
    const int n = std::sscanf(line.c_str(), "%63[^ ] %lf %255[^ ] %255[^\n]", target, &time,
                              command, argument);
    cmd->target = target;
    cmd->time = time;
    cmd->command = command;
    cmd->argument = argument;
    return n < 0 ? 0 : n;
}

// Doubles the value, starts at 1 from 0, and skips bits 64, 8192 and 16384. For example, 32 goes
// to 128 and 4096 goes to 32768.
int NextDebugValue(int current) {
    int value = current << 1;
    if (!value) value = 1;
    while (value & (64 | 8192 | 16384)) value <<= 1;
    return value;
}

void RunKeyCommand(ConverterState& conv, TranscodeLists& lists, FrameCoding& coding, int fd,
                   int key, FILE* err) {
    if (key == 'c' || key == 'C') {
        std::string line;
        const int last = ReadKeyLine(fd, line, &conv.stop_requested);
        FilterCommand cmd;
        const int fields = ParseFilterCommand(line, &cmd);
        // A line cut off by end of input, a read error or a Stop is refused, even when its fields
        // parsed.
        if (last <= 0 || fields < 3) {
            av_log(
                nullptr, AV_LOG_ERROR,
                "Parse error, at least 3 arguments were expected, only %d given in string '%s'\n",
                fields, line.c_str());
            return;
        }
        cmd.allFilters = key == 'C';
        av_log(nullptr, AV_LOG_DEBUG, "Processing command target:%s time:%f command:%s arg:%s",
               cmd.target.c_str(), cmd.time, cmd.command.c_str(), cmd.argument.c_str());
        coding.SendFilterCommand(conv, lists, cmd, err);
        return;
    }
    if (key != 'd' && key != 'D') return;
    int debug = 0;
    if (key == 'D') {
        // D steps from the first input decoder's current flags, or from 0 when no decoder context
        // exists.
        const AVCodecContext* first =
            lists.input_streams.empty() ? nullptr : lists.input_streams[0]->decoder_context.get();
        debug = NextDebugValue(first ? first->debug : 0);
    } else {
        // The number is the rest of the typed line.
        std::string line;
        ReadKeyLine(fd, line, &conv.stop_requested);
        // A value that does not parse becomes 0, which clears the flags on every codec below.
        if (std::sscanf(line.c_str(), "%d", &debug) != 1) {
            debug = 0;
            std::fprintf(err, "error parsing debug value\n");
        }
    }
    for (auto& ist : lists.input_streams)
        if (ist->decoder_context) ist->decoder_context->debug = debug;
    for (auto& ost : lists.output_streams)
        if (ost->encoder_context) ost->encoder_context->debug = debug;
    // The log level is raised for a nonzero value but never lowered when debugging is turned off.
    if (debug) av_log_set_level(AV_LOG_DEBUG);
    std::fprintf(err, "debug=%d\n", debug);
}

}  // namespace qbconv

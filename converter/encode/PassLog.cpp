// Two-pass log preparation.
#include "encode/PassLog.h"

#include <cerrno>
#include <cstring>

#include "commandline/FileUtil.h"
#include "records/ConverterState.h"

namespace qbconv {

// An empty prefix falls back to the built-in one, so index 0 gives "qbconvert2pass-0.log".
std::string PassLogName(const std::string& prefix, int index) {
    return (prefix.empty() ? std::string("qbconvert2pass") : prefix) + "-" + std::to_string(index) +
           ".log";
}

int PreparePassLog(ConverterState& conv, AVCodecContext* enc, int index, LogFilePtr* log) {
    // H.264 encoders, and encoders without either pass flag, need nothing from here.
    if (enc->codec_id == AV_CODEC_ID_H264 ||
        !(enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2)))
        return 0;
    const std::string name = PassLogName(conv.pass_log_prefix, index);
    // Pass 2 is handled before pass 1 because opening the same name with "wb" below would truncate
    // the log before it could be read.
    if (enc->flags & AV_CODEC_FLAG_PASS2) {
        std::string text;
        if (qbcmd::ReadWholeFile(name.c_str(), text) < 0)
            return conv.FatalError(kStepTranscode, AVERROR(EIO), "pass",
                                   "Error reading log file '%s' for pass-2 encoding\n",
                                   name.c_str());
        // Frees any earlier statistics so that repeated preparation does not leak them; the
        // encoder receives its own copy of the file text.
        av_freep(&enc->stats_in);
        enc->stats_in = av_strdup(text.c_str());
        if (!enc->stats_in) return conv.Fail(kStepTranscode, AVERROR(ENOMEM), "", "Out of memory");
    }
    if (enc->flags & AV_CODEC_FLAG_PASS1) {
        FILE* f = std::fopen(name.c_str(), "wb");
        if (!f)
            return conv.FatalError(kStepTranscode, AVERROR(errno), "pass",
                                   "Cannot write log file '%s' for pass-1 encoding: %s\n",
                                   name.c_str(), std::strerror(errno));
        // The open file is handed to the caller's owner, whose deleter closes it.
        log->reset(f);
    }
    return 0;
}

}  // namespace qbconv

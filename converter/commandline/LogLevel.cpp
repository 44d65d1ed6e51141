// Log level names and the loglevel option.
#include "commandline/LogLevel.h"

#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace qbcmd {

const LogLevelName kLogLevels[8] = {
    {"quiet", AV_LOG_QUIET},     {"panic", AV_LOG_PANIC},     {"fatal", AV_LOG_FATAL},
    {"error", AV_LOG_ERROR},     {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO},
    {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG},
};

// Names are matched exactly first. Anything else goes through strtol in base 10, so "-8" or "56"
// are accepted as numbers.
int ApplyLogLevel(const char* text) {
    for (const LogLevelName& l : kLogLevels) {
        if (std::strcmp(l.name, text) == 0) {
            av_log_set_level(l.level);
            return 0;
        }
    }
    char* tail = nullptr;
    const long level = std::strtol(text, &tail, 10);
    int ret = 0;
    // tail == text means no digit was read, and a non-empty tail means trailing text. For example,
    // "12x" sets level 12 yet still returns EINVAL.
    if (*tail || tail == text) {
        av_log(nullptr, AV_LOG_FATAL, "Invalid loglevel \"%s\". Possible levels are numbers or:\n",
               text);
        for (const LogLevelName& l : kLogLevels) av_log(nullptr, AV_LOG_FATAL, "\"%s\"\n", l.name);
        ret = AVERROR(EINVAL);
    }
    // Runs on failure too, with whatever number strtol read.
    av_log_set_level(static_cast<int>(level));
    return ret;
}

}  // namespace qbcmd

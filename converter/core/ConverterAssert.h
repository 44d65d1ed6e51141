// Internal consistency checks of the transcode engine: a broken condition
// is logged at fatal level with its text, file and line, then the process
// aborts. They guard states no input can bring about.
#pragma once

#include <cstdlib>

extern "C" {
#include <libavutil/log.h>
}

#define CONVERTER_ASSERT(cond)                                                               \
    do {                                                                                     \
        if (!(cond)) {                                                                       \
            av_log(nullptr, AV_LOG_FATAL, "Assertion %s failed at %s:%d\n", #cond, __FILE__, \
                   __LINE__);                                                                \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

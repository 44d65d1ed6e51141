// Log level names and the loglevel option.
#pragma once

namespace qbcmd {

struct LogLevelName {
    const char* name;
    int level;
};

// "quiet" -8, "panic" 0, "fatal" 8, "error" 16, "warning" 24, "info" 32,
// "verbose" 40, "debug" 48, in this order.
extern const LogLevelName kLogLevels[8];

// Sets FFmpeg's log level from a name or a decimal number. A text that is
// neither logs the level list at fatal level, sets the level to the number
// read from its start (0 when none) and returns AVERROR(EINVAL); else 0.
int ApplyLogLevel(const char* text);

}  // namespace qbcmd

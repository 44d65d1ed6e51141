// qbconvert run to its end in a child process for the shell-use suites: the
// standard input from a file, the standard output and error captured, and
// descriptor 3 open on a file when asked (an output written through "pipe:3").
#pragma once

#include <spawn.h>

#include <string>
#include <vector>

namespace globaltest {

struct ProgramIo {
    std::string stdinPath = "/dev/null";
    std::string fd3Path;  // empty: no descriptor 3
};

struct ProgramRun {
    int status = -1;  // exit status; 128 + signal when a signal ended it
    std::string out;  // the standard output, byte for byte
    std::string err;
};

ProgramRun RunQbconvert(const std::vector<std::string>& args, const ProgramIo& io = {});

// Starts qbconvert with `args` and the descriptors `actions` sets up, with
// the default signal handling and no blocked signals whatever this process
// has; its id, or -1.
pid_t SpawnQbconvert(const std::vector<std::string>& args,
                     const posix_spawn_file_actions_t* actions);

// How often `text` occurs in `in`.
int Occurrences(const std::string& in, const std::string& text);

// The whole file, or an empty text when it cannot be read.
std::string FileBytes(const std::string& path);

}  // namespace globaltest

// Running a program in a child process for the player's suites: with extra
// environment variables, its standard output and error captured, its exit
// status, and a hard limit after which it is killed.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace playerrun {

struct ChildResult {
    int status = -1;  // exit status; 128 + signal when killed by one
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Runs program with args (argv[0] is the program) in the folder cwd with the
// variables set (value empty: unset) added to this process's environment.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env,
                     const std::string& cwd, int limitMs = 60000);

// The test programs built beside this suite.
std::string ProbePath();
std::string QbplayPath();

// Lines of text that start with the prefix.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix);

}  // namespace playerrun

// Child processes of the player's suites.
#include "ChildRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace playerrun {

namespace {
// Reads the whole file in binary. A file that could not be opened yields an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

// Forks a child that changes to cwd and writes stdout and stderr to child.out and child.err there.
// Its stdin reads /dev/null, it applies env and then calls execv. The parent polls every 5 ms
// until the child exits or the deadline passes, and then reads both files.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env,
                     const std::string& cwd, int limitMs) {
    ChildResult result;
    const std::string outPath = cwd + "/child.out", errPath = cwd + "/child.err";
    const pid_t pid = fork();
    if (pid == 0) {
        // Exit codes 126 and 127 mark a failed chdir or execv, so they can be told apart from the
        // program's own statuses.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        dup2(out, 1);
        dup2(err, 2);
        dup2(in, 0);
        for (const auto& [name, value] : env) {
            // An empty value removes the variable, so a case can drop a setting inherited from the
            // test process.
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char*> argv;
        // execv takes char* arguments. The strings in args outlive the call because the child
        // either execs or exits.
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        // Past the limit the child is killed and reaped with a blocking wait, so status reports
        // the signal: SIGKILL gives 128 + 9 = 137.
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.status = 128 + WTERMSIG(status);
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    return result;
}

std::string ProbePath() { return QBPLAY_PROBE_PATH; }
std::string QbplayPath() { return QBPLAY_PATH; }

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

}  // namespace playerrun

// Child runs of qbconvert with both output streams read at once.
#include "ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

// The child receives this process's environment through `environ`.
extern char** environ;

namespace globaltest {

pid_t SpawnQbconvert(const std::vector<std::string>& args,
                     const posix_spawn_file_actions_t* actions) {
    std::vector<std::string> words = {QBCONVERT_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // `argv` points into `words`, which must outlive the `posix_spawn` call.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    // These four signals return to their default action in the child, and no signal stays blocked,
    // whatever this process has set.
    for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGPIPE}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // `posix_spawn` returns an error number rather than -1, so any nonzero result becomes -1.
    if (posix_spawn(&pid, QBCONVERT_PATH, actions, &attr, argv.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    return pid;
}

ProgramRun RunQbconvert(const std::vector<std::string>& args, const ProgramIo& io) {
    ProgramRun run;
    int out[2], err[2];
    // Both pipes are close-on-exec, so the child keeps only the copies moved to descriptors 1 and
    // 2.
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, io.stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!io.fd3Path.empty())
        posix_spawn_file_actions_addopen(&actions, 3, io.fd3Path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid = SpawnQbconvert(args, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // The write ends are closed here; otherwise reads would never see end of file after the child
    // exits.
    close(out[1]);
    close(err[1]);

    // Both pipes are polled together, so the child cannot stall on a full pipe while the other one
    // is being read.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            const ssize_t n = read(fds[i].fd, buf, sizeof(buf));
            if (n > 0) {
                texts[i]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                open--;
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

int Occurrences(const std::string& in, const std::string& text) {
    int n = 0;
    // The search resumes after each match, so overlaps are not counted: "aa" occurs twice in
    // "aaaa".
    for (size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + text.size()))
        n++;
    return n;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace globaltest

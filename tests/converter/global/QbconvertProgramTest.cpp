// The qbconvert program in child processes: exit statuses, the outputs
// probed with libavformat, its process limits, and termination signals on a
// slow input or a stuck output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <atomic>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GlobalTestSupport.h"
#include "MediaLibrary.h"
#include "ProgramRun.h"

namespace {

using globaltest::OutPath;

// qbconvert in a child process with its standard error on a pipe.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::string& stdinPath = "/dev/null") {
        int err[2];
        if (pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        m_pid = globaltest::SpawnQbconvert(args, &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(err[1]);
        m_err = err[0];
    }
    ~Child() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            Wait();
        }
        if (m_err >= 0) close(m_err);
    }
    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // Reads the standard error until `text` has appeared or it ends.
    bool WaitForText(const std::string& text) {
        while (m_text.find(text) == std::string::npos)
            if (!ReadSome()) return false;
        return true;
    }
    // The exit status (128 + signal when a signal ended it).
    int Wait() {
        while (ReadSome()) {
        }
        int status = 0;
        if (m_pid > 0 && waitpid(m_pid, &status, 0) == m_pid) {
            m_pid = -1;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return m_status;
    }
    const std::string& Text() const { return m_text; }

private:
    bool ReadSome() {
        if (m_err < 0) return false;
        char buf[4096];
        const ssize_t n = read(m_err, buf, sizeof(buf));
        if (n <= 0) {
            close(m_err);
            m_err = -1;
            return false;
        }
        m_text.append(buf, static_cast<size_t>(n));
        return true;
    }
    pid_t m_pid = -1;
    int m_err = -1;
    int m_status = -1;
    std::string m_text;
};

struct ProgramCase {
    const char* name;
    std::vector<std::string> args;  // "@in" is the fixture, "@out" the output
    int status;
    int outputStreams;  // -1: no output file
};

class Qbconvert : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(Qbconvert, ExitStatusAndOutput) {
    InitMediaLibrary();
    const ProgramCase& c = GetParam();
    const std::string out = OutPath(std::string("program-") + c.name + ".mkv");
    std::remove(out.c_str());
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(a == "@in" ? globaltest::SmallMkv() : a == "@out" ? out : a);
    Child child(args);
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.Wait(), c.status) << child.Text();
    if (c.outputStreams < 0) {
        EXPECT_NE(access(out.c_str(), F_OK), 0);
        return;
    }
    const convprobe::Probe p = convprobe::ProbeFile(out);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(static_cast<int>(p.streams.size()), c.outputStreams);
    EXPECT_EQ(p.streams.at(0).packets,
              p.streams.at(0).type == AVMEDIA_TYPE_VIDEO ? 50 : p.streams.at(0).packets);
    EXPECT_NE(child.Text().find("Stream mapping:\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Qbconvert,
    ::testing::Values(
        ProgramCase{"copy", {"-i", "@in", "-c", "copy", "@out"}, 0, 2},
        ProgramCase{"video_only", {"-i", "@in", "-an", "-c", "copy", "@out"}, 0, 1},
        ProgramCase{"missing_input", {"-i", "/nonexistent/input.mkv", "@out"}, 1, -1},
        ProgramCase{"bad_option", {"-nosuchoption", "1", "-i", "@in", "@out"}, 1, -1},
        ProgramCase{"no_arguments", {}, 1, -1}, ProgramCase{"help", {"-h"}, 0, -1},
        // The program is the whole process: the limits it may set are its own.
        ProgramCase{"timelimit", {"-timelimit", "60", "-i", "@in", "-c", "copy", "@out"}, 0, 2},
        ProgramCase{
            "max_alloc", {"-max_alloc", "400000000", "-i", "@in", "-c", "copy", "@out"}, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A FIFO fed from a thread with the first part of a file; the reader then
// waits for more until Close, which ends the input.
class SlowInput {
public:
    SlowInput(const std::string& file, const std::string& fifo) : m_fifo(fifo) {
        std::ifstream in(file, std::ios::binary);
        m_data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        unlink(fifo.c_str());
        // Read-write: opening does not wait for the reader; non-blocking: the
        // writer can give up when the reader has gone.
        if (mkfifo(fifo.c_str(), 0600) == 0)
            m_fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        m_writer = std::thread([this] { WriteFirstPart(); });
    }
    ~SlowInput() { Close(); }
    bool ok() const { return m_fd >= 0; }
    void Close() {
        m_stop = true;
        if (m_writer.joinable()) m_writer.join();
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
        unlink(m_fifo.c_str());
    }

private:
    void WriteFirstPart() {
        size_t from = 0;
        const size_t to = m_data.size() * 6 / 10;
        while (from < to && m_fd >= 0 && !m_stop) {
            pollfd p{m_fd, POLLOUT, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = write(m_fd, m_data.data() + from, to - from);
            if (n > 0) from += static_cast<size_t>(n);
        }
    }
    std::string m_fifo;
    std::vector<char> m_data;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_writer;
};

// Waits until `pid` sleeps in the kernel at one of `places` (false when it ended).
bool WaitUntilAsleepIn(pid_t pid, std::initializer_list<const char*> places) {
    for (;;) {
        std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
        std::string where;
        if (!(wchan >> where)) return false;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pidText, name, state;
        stat >> pidText >> name >> state;
        if (state == "Z") return false;
        bool waiting = false;
        for (const char* place : places)
            waiting = waiting || where.find(place) != std::string::npos;
        if (waiting && state == "S") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Waits until `pid` sleeps in a read of an empty pipe: inside a pipe read, or
// polling the FIFO between interrupt checks (false when it ended).
bool WaitUntilBlockedInRead(pid_t pid) { return WaitUntilAsleepIn(pid, {"pipe_read", "poll"}); }

// Whether `sig` is waiting to be delivered to `pid`.
bool SignalPending(pid_t pid, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const unsigned long long bit = 1ull << (sig - 1);
    while (std::getline(status, line)) {
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
            if (std::stoull(line.substr(7), nullptr, 16) & bit) return true;
        }
    }
    return false;
}

// Sends `sig` once the previous one has been taken.
void SendOnce(pid_t pid, int sig) {
    while (SignalPending(pid, sig)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(pid, sig);
    while (SignalPending(pid, sig)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string LongTs() {
    InitMediaLibrary();
    return fixtures::WriteMedia(globaltest::SmallSpec("mpegts", "ts", 250), "global-slow");
}

TEST(QbconvertSignals, OneInterruptEndsTheRunWithAValidOutput) {
    const std::string fifo = OutPath("slow-once.fifo");
    SlowInput input(LongTs(), fifo);
    ASSERT_TRUE(input.ok());
    const std::string out = OutPath("signal-once.mkv");
    Child child({"-y", "-f", "mpegts", "-i", fifo, "-c", "copy", out});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitForText("Press [q] to stop, [?] for help\n")) << child.Text();
    ASSERT_TRUE(WaitUntilBlockedInRead(child.Pid()));
    SendOnce(child.Pid(), SIGINT);
    input.Close();
    EXPECT_EQ(child.Wait(), 0) << child.Text();
    EXPECT_NE(child.Text().find("Received signal 2: terminating.\n"), std::string::npos);
    const convprobe::Probe p = convprobe::ProbeFile(out);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.streams.size(), 2u);
    EXPECT_GT(p.streams.at(0).packets, 0);
    EXPECT_LT(p.streams.at(0).packets, 250);
}

// The CPU-time limit of a running qbconvert, as /proc shows it: "soft hard".
std::string CpuTimeLimit(pid_t pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(limits, line)) {
        if (line.rfind("Max cpu time", 0) != 0) continue;
        std::istringstream words(line.substr(12));
        std::string soft, hard;
        words >> soft >> hard;
        return soft + " " + hard;
    }
    return "";
}

TEST(QbconvertLimits, TimeLimitSetsTheProcessCpuLimit) {
    const std::string fifo = OutPath("slow-limit.fifo");
    SlowInput input(LongTs(), fifo);
    ASSERT_TRUE(input.ok());
    Child child(
        {"-y", "-timelimit", "60", "-f", "mpegts", "-i", fifo, "-c", "copy", OutPath("limit.mkv")});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitForText("Press [q] to stop, [?] for help\n")) << child.Text();
    ASSERT_TRUE(WaitUntilBlockedInRead(child.Pid()));
    EXPECT_EQ(CpuTimeLimit(child.Pid()), "60 61");
    input.Close();
    EXPECT_EQ(child.Wait(), 0) << child.Text();
    EXPECT_EQ(child.Text().find("not available inside a host program"), std::string::npos);
}

// Stuck where neither the run's own end nor the interrupt callback reaches:
// opening an output that nobody reads blocks until the fourth signal.
TEST(QbconvertSignals, FourthInterruptEndsTheProcessWith123) {
    const std::string fifo = OutPath("stuck-four.fifo");
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Child child({"-y", "-i", LongTs(), "-c", "copy", "-f", "matroska", fifo});
    ASSERT_TRUE(child.Started());
    const auto stuck = [&] {
        return WaitUntilAsleepIn(child.Pid(), {"fifo_open", "wait_for_partner"});
    };
    ASSERT_TRUE(stuck()) << child.Text();
    for (int i = 1; i <= 3; i++) {
        SendOnce(child.Pid(), SIGINT);
        ASSERT_TRUE(stuck()) << "ended at signal " << i;
    }
    SendOnce(child.Pid(), SIGINT);
    ASSERT_FALSE(stuck()) << "still opening the output after the fourth signal";
    EXPECT_EQ(child.Wait(), 123) << child.Text();
    unlink(fifo.c_str());
}

}  // namespace

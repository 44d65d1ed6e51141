// The global-state transcoder on a terminal: raw mode during the run, the
// attributes put back after it, one exit restore per process, and keys.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "ConverterTestSupport.h"
#include "GlobalTestSupport.h"
#include "MediaLibrary.h"
#include "Transcoder.h"
#include "commandline/LogCallback.h"
#include "global/TerminalMode.h"

namespace {

using convtest::Args;

// A pseudo-terminal standing in for the standard input while it lives.
class PtyStdin {
public:
    // Opens a pseudo-terminal master, unlocks its slave side and puts the slave in place as
    // descriptor 0. The old standard input is kept with dup so the destructor can restore it. Any
    // failing step returns early with m_ok still false, which the tests assert on. O_NOCTTY keeps
    // the pty from becoming the process's controlling terminal.
    PtyStdin() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) return;
        const int slave = open(ptsname(m_master), O_RDWR | O_NOCTTY);
        if (slave < 0) return;
        m_saved = dup(0);
        // After dup2, fd 0 refers to the slave. Closing the original slave descriptor leaves fd 0
        // as the only slave handle, so tcgetattr(0) in the tests reads the pty's attributes.
        dup2(slave, 0);
        close(slave);
        m_ok = true;
    }
    // Standard input is restored before the master is closed, so later tests in the process get
    // their original fd 0 back.
    ~PtyStdin() {
        if (m_saved >= 0) {
            dup2(m_saved, 0);
            close(m_saved);
        }
        if (m_master >= 0) close(m_master);
    }
    bool ok() const { return m_ok; }
    int master() const { return m_master; }

private:
    int m_master = -1;
    int m_saved = -1;
    bool m_ok = false;
};

// What the log callback saw when the loop was about to start.
struct LoopStart {
    // These members are static because the callback is installed as a plain function pointer and
    // ignores its first argument. The test resets them before each run.
    static inline int master = -1;
    static inline const char* keys = "";
    static inline bool seen = false;
    static inline tcflag_t lflag = 0;
    // Acts only on the first log line equal to the loop's prompt. At that moment raw mode must
    // already be on, so it records the local flags. It then writes the keys into the pty master,
    // where they arrive on standard input as if typed. Setting seen makes every later message a
    // no-op.
    static void Callback(void*, int, const char* fmt, va_list) {
        if (seen || std::string(fmt) != "Press [q] to stop, [?] for help\n") return;
        seen = true;
        termios t{};
        tcgetattr(0, &t);
        lflag = t.c_lflag;
        if (*keys) (void)!write(master, keys, std::strlen(keys));
    }
};

// Runs the transcoder twice in one process. Both runs must enter and leave raw mode, and the
// exit-time restore count must stay at 1 across them.
TEST(TranscoderTerminal, RawDuringTheRunRestoredAfterAndKeysAreRead) {
    InitMediaLibrary();
    const std::string input =
        fixtures::WriteMedia(globaltest::SmallSpec("matroska", "mkv", 150), "global-long");
    PtyStdin pty;
    ASSERT_TRUE(pty.ok());
    termios before{};
    ASSERT_EQ(tcgetattr(0, &before), 0);
    // A fresh pty starts in canonical mode, so seeing ICANON cleared at loop start proves the
    // transcoder changed it.
    ASSERT_TRUE(before.c_lflag & ICANON);

    const std::string errPath = globaltest::OutPath("terminal-stderr.txt");
    for (int run = 0; run < 2; run++) {
        LoopStart::master = pty.master();
        LoopStart::keys = "c\rq";
        LoopStart::seen = false;
        // The previous callback is kept and reinstalled after the run so later tests log as
        // before.
        const qbcmd::LogCallback previous = qbcmd::CurrentLogCallback();
        qbcmd::InstallLogCallback(LoopStart::Callback);
        // Flushing before the redirect sends text already buffered to the real stderr rather than
        // into the capture file. The file then holds only this run's output, which is searched for
        // the command prompt.
        std::fflush(stderr);
        const int savedErr = dup(2);
        const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(errFd, 2);
        close(errFd);
        const std::string out = globaltest::OutPath("terminal.mkv");
        // With "-re" the input is read at its own rate, so the 150-packet copy lasts its full
        // length unless the queued q stops it.
        Args args({"-y", "-re", "-i", input.c_str(), "-c", "copy", out.c_str()});
        EXPECT_EQ(transcoder_main(args.argc(), args.argv()), 0);
        std::fflush(stderr);
        dup2(savedErr, 2);
        close(savedErr);
        qbcmd::InstallLogCallback(previous);

        SConvertResult result{};
        transcoder_last_result(&result);
        EXPECT_EQ(result.eOutcome, CONVERT_DONE) << result.szReason;
        ASSERT_TRUE(LoopStart::seen);
        EXPECT_FALSE(LoopStart::lflag & ICANON);
        EXPECT_FALSE(LoopStart::lflag & ECHO);
        termios after{};
        ASSERT_EQ(tcgetattr(0, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_FALSE(qbglobal::RawModeActive());
        // Must read 1 on both iterations: the second run adds no new registration.
        EXPECT_EQ(qbglobal::ExitRestoreRegistrations(), 1);

        // q ended the run long before the input's six seconds.
        const convprobe::Probe p = convprobe::ProbeFile(out);
        ASSERT_TRUE(p.ok);
        // Fewer than 150 packets shows that q ended the copy before the input ran out.
        EXPECT_LT(p.streams.at(0).packets, 150);
        std::ifstream err(errPath);
        const std::string text((std::istreambuf_iterator<char>(err)),
                               std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("\nEnter command: <target> <time> <command>[ <argument>]\n"),
                  std::string::npos);
    }
}

// With these options the run must leave the pty's attributes as they were, register no exit
// restore and end with raw mode off.
TEST(TranscoderTerminal, QuietRunLeavesTheTerminalAlone) {
    InitMediaLibrary();
    PtyStdin pty;
    ASSERT_TRUE(pty.ok());
    LoopStart::seen = false;
    Args args({"-d", "-y", "-i", globaltest::SmallMkv().c_str(), "-c", "copy",
               globaltest::OutPath("terminal-quiet.mkv").c_str()});
    // The count is taken before the run rather than compared with a constant, since the other test
    // in this process may already have registered one.
    const int registrations = qbglobal::ExitRestoreRegistrations();
    termios before{};
    ASSERT_EQ(tcgetattr(0, &before), 0);
    EXPECT_EQ(transcoder_main(args.argc(), args.argv()), 0);
    termios after{};
    ASSERT_EQ(tcgetattr(0, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(qbglobal::ExitRestoreRegistrations(), registrations);
    EXPECT_FALSE(qbglobal::RawModeActive());
}

}  // namespace

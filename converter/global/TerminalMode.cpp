// Raw terminal mode for the key commands and its restore.
#include "global/TerminalMode.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace qbglobal {

namespace {

// The terminal is one per process. `saved` is written on the run's thread
// only while `raw` is clear; the termination handler reads it once `raw` is set.
struct TerminalState {
    termios saved{};
    std::atomic<bool> raw{false};
    std::once_flag exitRestore;
    std::atomic<int> registrations{0};
};

// Constant-initialised, so the handler never meets a guarded first use.
constinit TerminalState s_terminal;

TerminalState& Terminal() { return s_terminal; }

void RestoreAtExit() { RestoreTerminal(); }

}  // namespace

bool EnterRawMode() {
    TerminalState& t = Terminal();
    if (t.raw.load()) return true;
    termios tty{};
    if (tcgetattr(STDIN_FILENO, &tty) != 0) return false;
    t.saved = tty;
    std::call_once(t.exitRestore, [&t] {
        if (std::atexit(RestoreAtExit) == 0) t.registrations.fetch_add(1);
    });
    tty.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    tty.c_oflag |= OPOST;
    tty.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    tty.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    tty.c_cflag |= CS8;
    tty.c_cc[VMIN] = 1;
    tty.c_cc[VTIME] = 0;
    t.raw.store(true);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &tty) != 0) {
        t.raw.store(false);
        return false;
    }
    return true;
}

void RestoreTerminal() {
    av_log(nullptr, AV_LOG_QUIET, "%s", "");
    TerminalState& t = Terminal();
    if (t.raw.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &t.saved);
}

void RestoreTerminalFromSignal() {
    TerminalState& t = Terminal();
    if (t.raw.load()) tcsetattr(STDIN_FILENO, TCSANOW, &t.saved);
}

bool RawModeActive() { return Terminal().raw.load(); }

int ExitRestoreRegistrations() { return Terminal().registrations.load(); }

}  // namespace qbglobal

// The termination handler: lock-free stores, tcsetattr and _exit only.
#include "global/TerminationSignals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "global/TerminalMode.h"

namespace qbglobal {

namespace {

static_assert(std::atomic<int32_t>::is_always_lock_free);
static_assert(std::atomic<std::atomic<int32_t>*>::is_always_lock_free);

// Process-wide by nature: signals are. Written by the handler on any thread.
std::atomic<std::atomic<int32_t>*> s_counter{nullptr};
std::atomic<int32_t> s_signal{0};

void OnTerminationSignal(int sig) {
    s_signal.store(sig, std::memory_order_relaxed);
    int32_t count = 1;
    if (std::atomic<int32_t>* c = s_counter.load()) count = c->fetch_add(1) + 1;
    RestoreTerminalFromSignal();
    if (count > 3) _exit(kFourthSignalStatus);
}

}  // namespace

void SetTerminationCounter(std::atomic<int32_t>* counter) { s_counter.store(counter); }

int InstallTerminationHandler(int sig) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return sigaction(sig, &sa, nullptr);
}

int TerminationSignal() { return s_signal.load(std::memory_order_relaxed); }

void ResetTerminationSignal() { s_signal.store(0, std::memory_order_relaxed); }

}  // namespace qbglobal

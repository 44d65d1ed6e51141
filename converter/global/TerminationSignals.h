// Termination signals of the global-state transcoder: a handler that only
// counts and remembers (async-signal-safe), restores the terminal with
// tcsetattr, and ends the process with 123 at the fourth signal.
#pragma once

#include <atomic>
#include <cstdint>

namespace qbglobal {

// The counter the handler adds 1 to (the transcoder's termination count);
// set once before any handler is installed.
void SetTerminationCounter(std::atomic<int32_t>* counter);
// Installs the handler for `sig` (restarting interrupted system calls).
int InstallTerminationHandler(int sig);
// The number of the last termination signal received since the reset, 0 for none.
int TerminationSignal();
void ResetTerminationSignal();

// The status the process ends with at the fourth termination signal.
inline constexpr int kFourthSignalStatus = 123;

}  // namespace qbglobal

// Reading one waiting key byte, only from a terminal.
#pragma once

namespace qbconv {

// A byte from `fd` when `fd` is a terminal and a byte is waiting; 0 at end
// of input, the failed read's negative result, else -1 (never blocks).
int PollKey(int fd);

}  // namespace qbconv

// Inputs whose reads can wait without end (FIFOs and pipes): an I/O context
// that waits for data in short steps and asks the interrupt callback between
// them, so a Stop ends a read that would otherwise block in the kernel.
#pragma once

#include <string>

#include "records/WaitingInputPtr.h"

namespace qbconv {

// True for "pipe:" names and for paths (or "file:" names) of FIFOs.
bool IsWaitingInput(const std::string& name);

// Opens such an input for reading; the descriptor is our own (a pipe's is
// duplicated). Null with *err set when it cannot be opened.
WaitingInputPtr OpenWaitingInput(const std::string& name, const AVIOInterruptCB& interrupt,
                                 int* err);

}  // namespace qbconv

// The standard input's terminal while the global-state transcoder runs:
// raw mode for single-key commands, and its restore (at the end of the
// loop, at the clean-up, from the termination handler and at process exit).
#pragma once

namespace qbglobal {

// Saves the terminal attributes and applies raw mode at once; registers the
// restore for process exit the first time. False when stdin is no terminal.
bool EnterRawMode();
// Logs an empty text at the quiet level; puts the saved attributes back if
// raw mode is on.
void RestoreTerminal();
// The restore of the termination handler: tcsetattr only.
void RestoreTerminalFromSignal();
// Whether raw mode is on now.
bool RawModeActive();
// How often the exit restore was registered in this process (0 or 1).
int ExitRestoreRegistrations();

}  // namespace qbglobal

// The simple player "qbplay": plays one input file or address with its
// video, audio and subtitles in an SDL window. It takes over the calling
// (main) thread with its own event loop and ends the process when it quits.
#pragma once

namespace qbplay {
class PlayerObserver;
// Runs the player and answers the status the process should end with: 0
// after quitting, 1 on a start-up failure or when the input could not be
// played, and the status an option ended the run with.
int RunPlayer(int argc, char** argv, PlayerObserver* observer);
}  // namespace qbplay

// The entry: never returns; the process ends with RunPlayer's status (123
// on an interrupt or termination signal).
[[noreturn]] void qbplay_main(int argc, char** argv);

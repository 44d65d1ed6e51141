// The simple player's entry and exit: options, SDL start-up, the state
// record and its read thread, the event loop, and the exit routine that
// stops every thread and frees everything before the process ends.
#include "player/SimplePlayer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

#include "commandline/ArgScan.h"
#include "commandline/ProgramInfo.h"
#include "player/PlayerOptions.h"
#include "player/VideoState.h"

extern "C" {
#include <libavutil/log.h>
}

namespace qbplay {

namespace {

// Only async-signal-safe calls here.
extern "C" void OnTerminationSignal(int) { _exit(123); }

// SIGINT and SIGTERM end the process at once with status 123, without ExitRoutine.
void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Stops the threads and frees the state; answers the status.
int ExitRoutine(std::unique_ptr<VideoState> is, const PlayerSettings& settings, int status) {
    if (is) {
        // The observer is told before the abort, while the threads still run.
        if (is->observer) is->observer->exiting(*is, status);
        // abortRequest is set before the joins; the refresh thread checks it on each pass, so its
        // loop ends.
        is->abortRequest = true;
        if (is->readThread.joinable()) is->readThread.join();
        if (is->refreshThread.joinable()) is->refreshThread.join();
        // The state is freed only after both threads are joined, since they use it.
        is.reset();
    }
    if (settings.showStatus) printf("\n");
    SDL_Quit();
    av_log(nullptr, AV_LOG_QUIET, "%s", "");
    return status;
}

}  // namespace

int RunPlayer(int argc, char** argv, PlayerObserver* observer) {
    av_log_set_flags(AV_LOG_SKIP_REPEATED);
    // Log options are scanned first, before the banner and the full option parsing.
    qbcmd::ScanLogOptions(argc, argv, PlayerOptionTable(), "qbplay");
    PlayerSettings settings;
    qbopt::OptionSets sets;
    sets.Reset();
    InstallSignalHandlers();
    qbcmd::PrintBanner(argc, argv, PlayerOptionTable(), "qbplay");
    const int parsed = ParsePlayerOptions(argc, argv, settings, sets);
    // A nonnegative result means an option ended the run and is the status; a negative one
    // continues.
    if (parsed >= 0) return parsed;

    if (settings.inputName.empty()) {
        ShowPlayerUsage();
        fprintf(stderr, "An input file must be specified\n");
        fprintf(stderr, "Use -h to get full help or, even better, run 'man %s'\n", "qbplay");
        return kExitFailure;
    }
    // Without a display there is no video to decode.
    if (settings.displayDisable) settings.videoDisable = true;
    Uint32 flags = SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_TIMER;
    // The audio subsystem is left out when audio is disabled.
    if (settings.audioDisable) flags &= ~SDL_INIT_AUDIO;
    if (SDL_Init(flags) != 0) {
        fprintf(stderr, "Could not initialize SDL - %s\n", SDL_GetError());
        fprintf(stderr, "(Did you set the DISPLAY variable?)\n");
        return kExitFailure;
    }
    if (!settings.displayDisable) {
        SDL_DisplayMode mode;
        // The full-screen size comes from display 0's current mode; on failure the settings keep
        // their values.
        if (SDL_GetCurrentDisplayMode(0, &mode) == 0) {
            settings.fsScreenWidth = mode.w;
            settings.fsScreenHeight = mode.h;
        }
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);

    // nothrow makes a failed allocation reach the null check instead of throwing.
    std::unique_ptr<VideoState> is(new (std::nothrow) VideoState(settings, observer));
    if (!is) {
        fprintf(stderr, "Failed to initialize VideoState!\n");
        // Nothing is running yet, but SDL is still shut down.
        return ExitRoutine(nullptr, settings, kExitFailure);
    }
    try {
        is->startReadThread();
    } catch (const std::exception&) {
        fprintf(stderr, "Failed to initialize VideoState!\n");
        return ExitRoutine(nullptr, settings, kExitFailure);
    }
    if (observer) observer->started(*is);
    // eventLoop holds the main thread until the player quits and answers the exit status.
    const int status = is->eventLoop();
    return ExitRoutine(std::move(is), settings, status);
}

}  // namespace qbplay

void qbplay_main(int argc, char** argv) {
    const int status = qbplay::RunPlayer(argc, argv, nullptr);
    // Output is flushed before std::exit ends the process.
    fflush(stdout);
    fflush(stderr);
    std::exit(status);
}

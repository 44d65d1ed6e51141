// app_player_handover: the GIF maker started as the program starts it, with
// panels that answer from a script. With a file as the first argument it
// chooses that file for the player and plays it: once the player shows its
// first picture, a pushed "q" makes it quit; the process then ends with the
// player's status. Ends with 3 when no picture came within 30 s, 4 when the
// label did not take the file.
//   --no-file: plays with no file chosen;
//   --missing PATH: chooses PATH (a file that is not there) and plays it.
// Both print "stayed: " and the alerts asked, and end with 0, when the play
// action returns and the main window is still up; 5 when it did not stay.
#include "app/MainWindow.h"
#include "app/QVRAppDelegate.h"
#include "platform/Panels.h"
#include "platform/ScriptedPanels.h"
#include "platform/UserDefaults.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

std::atomic<bool> g_refreshed{false};

// Called on the thread that pushes an event.
int WatchEvents(void*, SDL_Event* event) {
    // The player's refresh event follows its stream opening.
    if (event->type == SDL_USEREVENT + 1) g_refreshed = true;
    return 1;
}

void QuitWhenPlaying() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (std::chrono::steady_clock::now() > deadline) _exit(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    SDL_AddEventWatch(&WatchEvents, nullptr);
    while (!g_refreshed) {
        if (std::chrono::steady_clock::now() > deadline) _exit(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Let a few pictures through, then quit with the key.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_q;
    SDL_PushEvent(&key);
}

// After a play action that must not hand over: the program is still there.
int Stayed(LoopsmithApplication& loopsmith, const platform::ScriptedPanelService& panels) {
    QCoreApplication::processEvents();
    if (!loopsmith.window().isVisible()) return 5;
    std::printf("stayed:");
    for (const auto& r : panels.requests())
        if (r.kind == platform::ScriptedPanelService::Kind::Alert)
            std::printf(" [%s] %s", r.alert.title.toUtf8().constData(),
                        r.alert.text.toUtf8().constData());
    std::printf("\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const bool noFile = std::strcmp(argv[1], "--no-file") == 0;
    const bool missing = std::strcmp(argv[1], "--missing") == 0;
    if (missing && argc < 3) return 2;
    const QString path = QString::fromLocal8Bit(argv[missing ? 2 : 1]);
    QTemporaryDir folder;
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    platform::UserDefaults::setStandardUserDefaultsFile(
        folder.filePath(QStringLiteral("defaults.ini")));
    auto panels = std::make_shared<platform::ScriptedPanelService>();
    platform::PanelService::setShared(panels);

    LoopsmithApplication loopsmith;
    QVRAppDelegate& d = loopsmith.delegate();
    if (!noFile) {
        panels->answerOpenPanel({path});
        d.qbplaybrowse();
        if (!d.outlets().label || d.outlets().label->text() != path) return 4;
    }
    if (noFile || missing) {
        panels->answerAlert(QStringLiteral("OK"));
        d.qbplay();
        return Stayed(loopsmith, *panels);
    }
    std::thread(QuitWhenPlaying).detach();
    d.qbplay();
    return 6;
}

// app_player_handover: the GIF maker started as the program starts it, with
// panels that answer the player's open panel with the file given as the
// first argument; it chooses that file for the player and plays it. Once
// the player shows its first picture, a pushed "q" makes it quit; the
// process then ends with the player's status. Ends with 3 when no picture
// came within 30 s, 4 when the label did not take the file.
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir folder;
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    platform::UserDefaults::setStandardUserDefaultsFile(
        folder.filePath(QStringLiteral("defaults.ini")));
    auto panels = std::make_shared<platform::ScriptedPanelService>();
    platform::PanelService::setShared(panels);
    panels->answerOpenPanel({path});

    LoopsmithApplication loopsmith;
    QVRAppDelegate& d = loopsmith.delegate();
    d.qbplaybrowse();
    if (!d.outlets().label || d.outlets().label->text() != path) return 4;
    std::thread(QuitWhenPlaying).detach();
    d.qbplay();
}

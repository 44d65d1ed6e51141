// qbplay_probe: the simple player under test. Runs the player on the
// arguments after "--" and reports on standard output what it shows, and
// pushes keys, clicks or quits after a given number of pictures or audio
// displays, so a test can drive a real run in a child process.
//
// Probe options (before "--"):
//   --at N:ACTION     after the Nth picture (1-based) do ACTION
//   --at-audio N:ACTION  after the Nth audio display
//   --readback N      at picture N print the non-black bounds of the renderer
//   --fail-textures   picture textures cannot be made
//   --xwd N:PATH      at picture N capture the window by its title with xwd
//   --pixel N:X:Y     at picture N print the colour of the window's pixel
//   --quit-after-ms T push a quit event T ms after the start (a bound for
//                     runs that stay paused)
//   --signal-at N     raise SIGTERM after picture N
//   --when COND:ACTION  steps done in the order given, each once its
//                     condition holds after the step before it was done:
//                     index=I (a picture whose bar code is I or more is
//                     shown), audio-idle=MS (the audio callback has not run
//                     for MS ms: it waits at the end of the input)
// ACTION: key:NAME (q, p, s, w, f, a, v, t, space, left, right, up, down,
// pageup, pagedown), click:F (mouse press at fraction F of the width),
// resize:WxH (the window resized to W x H as a user would), quit.
//
// Each picture line ends with audio=BYTES and each action line with
// audio=BYTES: what the disk audio driver (SDL_DISKAUDIOFILE) had written
// then.
#include <SDL2/SDL.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "Fixtures.h"
#include "MediaLibrary.h"
#include "player/SimplePlayer.h"
#include "player/VideoState.h"

namespace {

SDL_Keycode KeyNamed(const std::string& name) {
    static const std::map<std::string, SDL_Keycode> keys = {
        {"q", SDLK_q},          {"p", SDLK_p},           {"s", SDLK_s},
        {"w", SDLK_w},          {"f", SDLK_f},           {"a", SDLK_a},
        {"v", SDLK_v},          {"t", SDLK_t},           {"space", SDLK_SPACE},
        {"left", SDLK_LEFT},    {"right", SDLK_RIGHT},   {"up", SDLK_UP},
        {"down", SDLK_DOWN},    {"pageup", SDLK_PAGEUP}, {"pagedown", SDLK_PAGEDOWN},
        {"escape", SDLK_ESCAPE}};
    auto it = keys.find(name);
    return it == keys.end() ? SDLK_UNKNOWN : it->second;
}

// Bytes the disk audio driver has written so far (-1 without its file).
long long DiskAudioBytes() {
    const char* path = getenv("SDL_DISKAUDIOFILE");
    struct stat st {};
    if (!path || stat(path, &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

// One step of --when.
struct Step {
    enum Kind { Index, AudioIdle } kind = Index;
    int value = 0;
    std::string action;
};

class Probe : public qbplay::PlayerObserver {
public:
    std::deque<Step> steps;
    std::multimap<int, std::string> atPicture, atAudio;
    int readbackAt = -1;
    bool failTextures = false;
    std::multimap<int, std::pair<int, int>> pixels;
    int signalAt = -1;
    int quitAfterMs = -1;

    // SDL is up now: a thread started from here may push events.
    void started(qbplay::VideoState&) override {
        if (quitAfterMs < 0) return;
        const int ms = quitAfterMs;
        std::thread([ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
        }).detach();
    }
    int xwdAt = -1;
    std::string xwdPath;

    SDL_Texture* createTexture(SDL_Renderer* r, int w, int h) override {
        if (failTextures) return nullptr;
        return PlayerObserver::createTexture(r, w, h);
    }

    void pictureShown(qbplay::VideoState& is, const AVFrame* frame, double pts,
                      SDL_Renderer* renderer) override {
        ++m_pictures;
        const int index = fixtures::ReadFrameIndex(frame);
        printf("picture %d pts=%.3f index=%d size=%dx%d window=%dx%d audio=%lld\n", m_pictures, pts,
               index, frame->width, frame->height, is.width, is.height, DiskAudioBytes());
        if (m_pictures == readbackAt) Readback(renderer, is.width, is.height);
        auto range = pixels.equal_range(m_pictures);
        for (auto it = range.first; it != range.second; ++it) {
            uint8_t p[4] = {0, 0, 0, 0};
            SDL_Rect r{it->second.first, it->second.second, 1, 1};
            SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_RGBA32, p, 4);
            printf("pixel %d %d %d %d %d\n", r.x, r.y, p[0], p[1], p[2]);
        }
        if (m_pictures == signalAt) {
            fflush(stdout);
            raise(SIGTERM);
        }
        if (m_pictures == xwdAt) {
            SDL_RenderPresent(renderer);
            const char* title = SDL_GetWindowTitle(is.window);
            const std::string cmd =
                "xwd -silent -name '" + std::string(title) + "' -out '" + xwdPath + "'";
            printf("xwd status=%d\n", system(cmd.c_str()));
        }
        fflush(stdout);
        Act(atPicture, m_pictures, is);
        if (!steps.empty() && steps.front().kind == Step::Index && index >= steps.front().value)
            DoStep(is);
    }

    void refreshed(qbplay::VideoState& is) override {
        if (steps.empty() || steps.front().kind != Step::AudioIdle) return;
        const int64_t last = is.audioCallbackTime;
        if (last > 0 && is.now() - last >= steps.front().value * 1000LL) DoStep(is);
    }

    void audioShown(qbplay::VideoState& is, SDL_Renderer*) override {
        ++m_audio;
        printf("audio %d mode=%d\n", m_audio, is.showMode.load());
        fflush(stdout);
        Act(atAudio, m_audio, is);
    }

    void exiting(qbplay::VideoState& is, int status) override {
        printf("exiting status=%d early=%d late=%d videoq=%d audioq=%d\n", status,
               is.dropEarly.load(), is.dropLate.load(), is.videoq.packets(), is.audioq.packets());
        fflush(stdout);
    }

private:
    void Readback(SDL_Renderer* renderer, int w, int h) {
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), w * 4) !=
            0) {
            printf("readback failed %s\n", SDL_GetError());
            return;
        }
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
                if (p[0] > 24 || p[1] > 24 || p[2] > 24) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
            }
        printf("bounds %d %d %d %d window %d %d\n", x0, y0, x1 - x0 + 1, y1 - y0 + 1, w, h);
    }

    void DoStep(qbplay::VideoState& is) {
        const std::string action = steps.front().action;
        steps.pop_front();
        Push(action, m_pictures, is);
    }

    static void Act(const std::multimap<int, std::string>& table, int n, qbplay::VideoState& is) {
        auto range = table.equal_range(n);
        for (auto it = range.first; it != range.second; ++it) Push(it->second, n, is);
    }

    static void Push(const std::string& a, int n, qbplay::VideoState& is) {
        SDL_Event e{};
        if (a == "quit") {
            e.type = SDL_QUIT;
        } else if (a.rfind("key:", 0) == 0) {
            e.type = SDL_KEYDOWN;
            e.key.keysym.sym = KeyNamed(a.substr(4));
        } else if (a.rfind("click:", 0) == 0) {
            e.type = SDL_MOUSEBUTTONDOWN;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = static_cast<int>(atof(a.c_str() + 6) * is.width);
        } else if (a.rfind("resize:", 0) == 0) {
            // The window takes the size, then its owner hears of it.
            int w = 0, h = 0;
            if (sscanf(a.c_str() + 7, "%dx%d", &w, &h) == 2 && is.window)
                SDL_SetWindowSize(is.window, w, h);
            e.type = SDL_WINDOWEVENT;
            e.window.event = SDL_WINDOWEVENT_RESIZED;
            e.window.windowID = is.window ? SDL_GetWindowID(is.window) : 0;
            e.window.data1 = w;
            e.window.data2 = h;
        }
        printf("action %s after %d audio=%lld\n", a.c_str(), n, DiskAudioBytes());
        fflush(stdout);
        SDL_PushEvent(&e);
    }

    int m_pictures = 0;
    int m_audio = 0;
};

// "index=I:ACTION" or "audio-idle=MS:ACTION".
void ParseWhen(std::deque<Step>& steps, const char* arg) {
    Step step;
    const char* eq = strchr(arg, '=');
    const char* colon = eq ? strchr(eq, ':') : nullptr;
    if (!colon) return;
    const std::string kind(arg, eq);
    if (kind == "index")
        step.kind = Step::Index;
    else if (kind == "audio-idle")
        step.kind = Step::AudioIdle;
    else
        return;
    step.value = atoi(eq + 1);
    step.action = colon + 1;
    steps.push_back(step);
}

void ParseAt(std::multimap<int, std::string>& table, const char* arg) {
    const char* colon = strchr(arg, ':');
    if (!colon) return;
    table.emplace(atoi(arg), std::string(colon + 1));
}

}  // namespace

int main(int argc, char** argv) {
    Probe probe;
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (!strcmp(argv[i], "--at") && i + 1 < argc)
            ParseAt(probe.atPicture, argv[++i]);
        else if (!strcmp(argv[i], "--at-audio") && i + 1 < argc)
            ParseAt(probe.atAudio, argv[++i]);
        else if (!strcmp(argv[i], "--when") && i + 1 < argc)
            ParseWhen(probe.steps, argv[++i]);
        else if (!strcmp(argv[i], "--readback") && i + 1 < argc)
            probe.readbackAt = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--pixel") && i + 1 < argc) {
            int n = 0, x = 0, y = 0;
            if (sscanf(argv[++i], "%d:%d:%d", &n, &x, &y) == 3)
                probe.pixels.emplace(n, std::make_pair(x, y));
        } else if (!strcmp(argv[i], "--signal-at") && i + 1 < argc)
            probe.signalAt = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--quit-after-ms") && i + 1 < argc)
            probe.quitAfterMs = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--fail-textures"))
            probe.failTextures = true;
        else if (!strcmp(argv[i], "--xwd") && i + 1 < argc) {
            const char* arg = argv[++i];
            probe.xwdAt = atoi(arg);
            probe.xwdPath = strchr(arg, ':') ? strchr(arg, ':') + 1 : "";
        }
    }
    std::vector<char*> args;
    args.push_back(const_cast<char*>("qbplay"));
    for (++i; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    InitMediaLibrary();
    const int status = qbplay::RunPlayer(static_cast<int>(args.size()) - 1, args.data(), &probe);
    fflush(stdout);
    fflush(stderr);
    std::exit(status);
}

// Polling reads of FIFOs and pipes with the interrupt callback between waits.
#include "transcode/WaitingInput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
}

namespace qbconv {

namespace {

constexpr int kBufferSize = 32768;
constexpr int kWaitStepMs = 100;

struct WaitingSource {
    int fd = -1;
    AVIOInterruptCB interrupt{};
};

int ReadWaiting(void* opaque, uint8_t* buf, int size) {
    WaitingSource* src = static_cast<WaitingSource*>(opaque);
    for (;;) {
        if (src->interrupt.callback && src->interrupt.callback(src->interrupt.opaque))
            return AVERROR_EXIT;
        pollfd p{src->fd, POLLIN, 0};
        const int ready = poll(&p, 1, kWaitStepMs);
        if (ready < 0 && errno != EINTR) return AVERROR(errno);
        if (ready <= 0) continue;
        const ssize_t n = read(src->fd, buf, static_cast<size_t>(size));
        if (n > 0) return static_cast<int>(n);
        if (n == 0) {
            // A FIFO no writer has opened yet reads as empty without a hang-up: keep waiting.
            // Anything else (a hung-up pipe, a plain file on standard input) has ended.
            struct stat st {};
            if ((p.revents & POLLHUP) || fstat(src->fd, &st) != 0 || !S_ISFIFO(st.st_mode))
                return AVERROR_EOF;
            continue;
        }
        if (errno != EAGAIN && errno != EINTR) return AVERROR(errno);
    }
}

bool PipeDescriptor(const std::string& name, int* fd) {
    const char* rest = nullptr;
    if (!av_strstart(name.c_str(), "pipe:", &rest)) return false;
    char* end = nullptr;
    const long n = std::strtol(rest, &end, 10);
    *fd = (*rest && end && !*end && n >= 0) ? static_cast<int>(n) : STDIN_FILENO;
    return true;
}

std::string FilePath(const std::string& name) {
    const char* path = name.c_str();
    av_strstart(path, "file:", &path);
    return path;
}

}  // namespace

void WaitingInputDeleter::operator()(AVIOContext* io) const {
    WaitingSource* src = static_cast<WaitingSource*>(io->opaque);
    if (src) {
        if (src->fd >= 0) close(src->fd);
        delete src;
    }
    av_freep(&io->buffer);
    avio_context_free(&io);
}

bool IsWaitingInput(const std::string& name) {
    int fd = -1;
    if (PipeDescriptor(name, &fd)) return true;
    const char* proto = avio_find_protocol_name(name.c_str());
    if (!proto || std::strcmp(proto, "file") != 0) return false;
    struct stat st {};
    return stat(FilePath(name).c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

WaitingInputPtr OpenWaitingInput(const std::string& name, const AVIOInterruptCB& interrupt,
                                 int* err) {
    int fd = -1;
    if (PipeDescriptor(name, &fd)) {
        // Blocking, as the caller's descriptor shares its flags: reads follow a poll that found
        // data.
        fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    } else {
        // Non-blocking, so the open does not wait for a writer either.
        fd = open(FilePath(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) {
        *err = AVERROR(errno);
        return nullptr;
    }
    auto* src = new WaitingSource{fd, interrupt};
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    AVIOContext* io =
        buffer ? avio_alloc_context(buffer, kBufferSize, 0, src, ReadWaiting, nullptr, nullptr)
               : nullptr;
    if (!io) {
        av_free(buffer);
        close(fd);
        delete src;
        *err = AVERROR(ENOMEM);
        return nullptr;
    }
    io->seekable = 0;
    return WaitingInputPtr(io);
}

}  // namespace qbconv

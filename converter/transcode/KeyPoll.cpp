// Key polling with a zero time-out; pipes and files on stdin are never read.
#include "transcode/KeyPoll.h"

#include <sys/select.h>
#include <unistd.h>

namespace qbconv {

int PollKey(int fd) {
    if (fd < 0 || !isatty(fd)) return -1;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval zero{};
    if (select(fd + 1, &set, nullptr, nullptr, &zero) <= 0) return -1;
    unsigned char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n == 1) return c;
    return n == 0 ? 0 : static_cast<int>(n);
}

}  // namespace qbconv

// Clocks the benchmarks measure with: the process's CPU time, and the best
// wall time of several rounds.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace bench {

// User plus system time of the whole process, in seconds.
inline double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The shortest wall time of `rounds` runs of fn, in seconds.
inline double BestWallSeconds(int rounds, const std::function<void()>& fn) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

}  // namespace bench

// Checks of the buffer counting protocol. They stay on in every build: a
// broken hand-over would otherwise corrupt frames or free memory in use.
#pragma once

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void XAssertFailed(const char* szText, const char* szFile, int iLine) {
    std::fprintf(stderr, "Assertion failed: %s (%s:%d)\n", szText, szFile, iLine);
    std::fflush(stderr);
    std::abort();
}

#define X_ASSERT(cond, text)                                  \
    do {                                                      \
        if (!(cond)) XAssertFailed(text, __FILE__, __LINE__); \
    } while (0)

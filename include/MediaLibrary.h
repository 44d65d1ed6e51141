// Entry points of the media library.
#pragma once

#include <atomic>
#include <cstdint>

#include "XSyncObject.h"

// Brings the library up once: prints the banner and registers the media
// components. Later calls do nothing. Always returns 0.
int InitMediaLibrary();
// Takes the library down if it is up. Always returns 0.
int UninitMediaLibrary();

// Counted registration with FFmpeg; only the first call registers.
void RegisterMediaComponents();
void UnregisterMediaComponents();

// Set while the library is up; every factory refuses to create objects while it is clear.
extern std::atomic<int32_t> g_bMediaLibraryInitialized;
extern std::atomic<int32_t> g_nRegisterRefCount;

// Serialises codec opening and closing and stream probing across all
// decoders and converters of the process. Exists from static initialisation on.
extern CXCriticalSection g_csCodecLock;

// Library result codes.
constexpr int32_t QB_OK = 0;
constexpr int32_t QB_FAIL = -1;
constexpr int32_t QB_AUDIO_OPEN_FAILED = -2;
constexpr int32_t QB_E_POINTER = static_cast<int32_t>(0x80000005u);
constexpr int32_t QB_E_INVALIDARG = static_cast<int32_t>(0x80070057u);
constexpr int32_t QB_E_POOL_EXHAUSTED = static_cast<int32_t>(0x89900101u);
constexpr int32_t QB_E_END_OF_STREAM = static_cast<int32_t>(0x80000000u);
constexpr int32_t QB_WAIT_TIMEOUT = 258;

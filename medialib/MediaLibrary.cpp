/*
 * Brings the media library up and down. InitMediaLibrary prints a banner, registers FFmpeg
 * devices, ifo_register_all and the network layer, and then sets the flag that the Create
 * functions check. UninitMediaLibrary gives back one registration and clears the flag. A
 * registration count makes sure the network layer is deinitialised only when the last registration
 * is released.
 */
#include "MediaLibrary.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include "IfoRegistry.h"
#include "MediaDiagnostics.h"

// Nonzero only between InitMediaLibrary and UninitMediaLibrary; CreateVAPlayer and
// CreateVideoReScaler return null while it is zero.
std::atomic<int32_t> g_bMediaLibraryInitialized{0};
std::atomic<int32_t> g_nRegisterRefCount{0};
constinit CXCriticalSection g_csCodecLock;

void RegisterMediaComponents() {
    if (g_nRegisterRefCount.load() != 0) {
        g_nRegisterRefCount.fetch_add(1);
        return;
    }
    // FFmpeg registers its own codecs, formats and filters; devices, our DVD
    // source and the network layer still need a call.
    avdevice_register_all();
    ifo_register_all();
    avformat_network_init();
    g_nRegisterRefCount.store(1);
}

void UnregisterMediaComponents() {
    // fetch_sub returns the old count, so this tests the new one: 1 becomes 0 and the network
    // layer is deinitialised, while 2 only drops to 1.
    if (g_nRegisterRefCount.fetch_sub(1) - 1 == 0) avformat_network_deinit();
}

int InitMediaLibrary() {
    if (g_bMediaLibraryInitialized.load()) return 0;
    MediaDiagnostic("Initialize Quillbox.\nQuillbox Version: 4.13.04.12\n");
    RegisterMediaComponents();
    g_bMediaLibraryInitialized.store(1);
    return 0;
}

int UninitMediaLibrary() {
    if (!g_bMediaLibraryInitialized.load()) return 0;
    UnregisterMediaComponents();
    g_bMediaLibraryInitialized.store(0);
    return 0;
}

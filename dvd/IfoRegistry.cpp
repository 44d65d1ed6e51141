/*
 * Holds the "ifo" demuxer in an atomic pointer that ifo_register_all fills and IfoInputFormat
 * reads; it stays null until registration runs.
 */
#include "IfoRegistry.h"

#include <atomic>

#include "format/IfoDemuxer.h"

namespace {
std::atomic<const AVInputFormat*> g_pIfoFormat{nullptr};
}  // namespace

int ifo_register_all() {
    g_pIfoFormat.store(&ifo_demuxer);
    return 0;
}

const AVInputFormat* IfoInputFormat() { return g_pIfoFormat.load(); }

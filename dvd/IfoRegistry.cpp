#include "IfoRegistry.h"

#include <atomic>

namespace {
std::atomic<const AVInputFormat*> g_pIfoFormat{nullptr};
}  // namespace

int ifo_register_all() {
    // The DVD source's demuxer is not built yet: nothing to publish.
    return 0;
}

const AVInputFormat* IfoInputFormat() { return g_pIfoFormat.load(); }

// The simple player's packet queue.
#include <gtest/gtest.h>

#include "player/PacketQueue.h"

namespace qbplay {
namespace {

TEST(PacketQueue, StartsWithTheFlushMarker) {
    PacketQueue q;
    q.init();
    PacketPtr p;
    bool flush = false;
    ASSERT_EQ(q.get(p, flush), 1);
    EXPECT_TRUE(flush);
}

}  // namespace
}  // namespace qbplay

// The simple player's pictures, headless on SDL's dummy video driver.
#include <gtest/gtest.h>

#include "PlayerRunSupport.h"

namespace playerrun {
namespace {

TEST(PlayerVideo, ShowsEveryPictureInOrder) {
    PlayerRun run = RunProbe({}, {"-autoexit", "-an", ShortVideoOnly()});
    ASSERT_EQ(run.child.status, 0) << run.child.err;
    ASSERT_FALSE(run.pictures.empty());
    for (size_t i = 0; i < run.pictures.size(); ++i) EXPECT_EQ(run.pictures[i].index, static_cast<int>(i));
}

}  // namespace
}  // namespace playerrun

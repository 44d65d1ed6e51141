// The simple player's exit statuses and messages, run as the qbplay program.
#include <gtest/gtest.h>

#include "PlayerRunSupport.h"

namespace playerrun {
namespace {

TEST(PlayerExit, MissingInputEndsWithStatusOne) {
    PlayerRun run = RunQbplay({});
    EXPECT_EQ(run.child.status, 1);
    EXPECT_NE(run.child.err.find("An input file must be specified\n"), std::string::npos) << run.child.err;
}

}  // namespace
}  // namespace playerrun

// The decoder's reports go where the library's diagnostics are pointed (a
// command-line tool's standard error), and to the standard output by default.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DecoderTestUtil.h"
#include "MediaDiagnostics.h"

namespace {

TEST(DecoderDiagnostics, StartPositionGoesWhereTheDiagnosticsArePointed) {
    dectest::EnsureLibrary();
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    ASSERT_NE(f, nullptr);
    SetMediaDiagnosticsStream(f);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(dectest::OpenDecoder(fixtures::VideoOnlyMp4()));
    const std::string pointed = ::testing::internal::GetCapturedStdout();
    SetMediaDiagnosticsStream(nullptr);
    EXPECT_EQ(pointed.find("Start Pos:"), std::string::npos) << pointed;
    std::fclose(f);
    EXPECT_EQ(std::string(text, size), "Start Pos:0.000000");
    std::free(text);

    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(dectest::OpenDecoder(fixtures::VideoOnlyMp4()));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Start Pos:0.000000"),
              std::string::npos);
}

}  // namespace

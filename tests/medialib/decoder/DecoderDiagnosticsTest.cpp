// The decoder's reports go where the library's diagnostics are pointed (a
// command-line tool's standard error), and to the standard output by default.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "DecoderTestUtil.h"
#include "MediaDiagnostics.h"

namespace {

std::string Contents(FILE* f) {
    std::string s;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    return s;
}

TEST(DecoderDiagnostics, StartPositionGoesWhereTheDiagnosticsArePointed) {
    dectest::EnsureLibrary();
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    SetMediaDiagnosticsStream(f);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(dectest::OpenDecoder(fixtures::VideoOnlyMp4()));
    const std::string pointed = ::testing::internal::GetCapturedStdout();
    SetMediaDiagnosticsStream(nullptr);
    EXPECT_EQ(pointed.find("Start Pos:"), std::string::npos) << pointed;
    EXPECT_EQ(Contents(f), "Start Pos:0.000000");
    std::fclose(f);

    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(dectest::OpenDecoder(fixtures::VideoOnlyMp4()));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Start Pos:0.000000"),
              std::string::npos);
}

}  // namespace

// Stop from another thread while the input read blocks on a FIFO whose
// writer sends no more data: the run ends "stopped" with a valid output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "Converter.h"
#include "Fixtures.h"
#include "MediaLibrary.h"
#include "StageTestSupport.h"

namespace {

std::string NutCopy() {
    const std::string nut = fixtures::TempDir() + "/fifo-source.nut";
    struct stat st {};
    if (stat(nut.c_str(), &st) != 0) {
        const stagetest::RunOutcome r =
            stagetest::Convert({"-i", fixtures::VideoOnlyMp4(), "-c", "copy", nut});
        if (r.result.eOutcome != CONVERT_DONE) return "";
    }
    return nut;
}

TEST(BlockingRead, StopInterruptsAReadThatWaitsForData) {
    const std::string source = NutCopy();
    ASSERT_FALSE(source.empty());
    std::ifstream f(source, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::string fifo = stagetest::FreshPath("input.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string out = stagetest::FreshPath("from-fifo.mkv");

    InitMediaLibrary();
    std::unique_ptr<CConverter> c(CreateConverter());
    std::atomic<bool> finished{false}, writerClosed{false};
    std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        // Half the file, then silence with the FIFO held open.
        size_t sent = 0;
        while (sent < bytes.size() / 2) {
            const ssize_t n = write(fd, bytes.data() + sent, bytes.size() / 2 - sent);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        for (int i = 0; i < 100 && !finished; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        writerClosed = !finished;
        close(fd);
    });
    std::thread stopper([&] {
        // Half the file is read in far less than this; then the loop waits in a read.
        for (int i = 0; i < 100 && !finished; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        c->Stop();
    });
    convtest::Args args{"-analyzeduration", "500000", "-f",   "nut",      "-i",
                        fifo.c_str(),       "-c",     "copy", out.c_str()};
    c->ConvertFiles(args.argc(), args.argv(), nullptr, 0);
    finished = true;
    stopper.join();
    writer.join();
    unlink(fifo.c_str());

    EXPECT_FALSE(writerClosed.load()) << "the run ended only when the writer closed the FIFO";
    SConvertResult r{};
    c->GetLastResult(&r);
    EXPECT_EQ(r.eOutcome, CONVERT_STOPPED) << r.szReason;
    const stagetest::Probed p = stagetest::ProbeOutput(out);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.streams.size(), 1u);
    EXPECT_GT(p.streams[0].packets, 20);
    EXPECT_LT(p.streams[0].packets, 100);
}

}  // namespace

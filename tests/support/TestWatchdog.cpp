// The per-test time limit of every test program: when LOOPSMITH_TEST_TIMEOUT
// holds a number of seconds, a watchdog thread ends the process once one test
// (or the set-up or tear-down around it) has run that long, naming the test.
// Without it there is no limit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The status the process ends with when a test ran past its limit.
constexpr int kTimedOutStatus = 124;

class Watchdog : public ::testing::EmptyTestEventListener {
public:
    explicit Watchdog(double seconds)
        : m_limit(
              std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))) {
    }

    void OnTestProgramStart(const ::testing::UnitTest&) override {
        Arm("the program's set-up");
        m_thread = std::thread([this] { Watch(); });
    }
    void OnTestSuiteStart(const ::testing::TestSuite& suite) override {
        Arm(std::string("the set-up of ") + suite.name());
    }
    void OnTestStart(const ::testing::TestInfo& info) override {
        Arm(std::string(info.test_suite_name()) + "." + info.name());
    }
    void OnTestEnd(const ::testing::TestInfo& info) override {
        Arm(std::string("what follows ") + info.test_suite_name() + "." + info.name());
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    void Arm(std::string what) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_what = std::move(what);
            m_deadline = Clock::now() + m_limit;
        }
        m_wake.notify_all();
    }

    void Watch() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            if (Clock::now() < m_deadline) {
                m_wake.wait_until(lock, m_deadline);
                continue;
            }
            std::fprintf(stderr, "\n[  TIMEOUT ] %s ran past the limit of %g s per test\n",
                         m_what.c_str(), std::chrono::duration<double>(m_limit).count());
            std::fflush(stdout);
            std::fflush(stderr);
            _exit(kTimedOutStatus);
        }
    }

    const Clock::duration m_limit;
    std::thread m_thread;
    // Guarded by m_mutex: written by the test thread, read by the watchdog.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_what;
    Clock::time_point m_deadline = Clock::time_point::max();
    bool m_stop = false;
};

// Appends the watchdog to GoogleTest's listeners before main runs.
const bool s_installed = [] {
    const char* text = std::getenv("LOOPSMITH_TEST_TIMEOUT");
    const double seconds = text ? std::atof(text) : 0.0;
    if (seconds > 0) ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog(seconds));
    return true;
}();

}  // namespace

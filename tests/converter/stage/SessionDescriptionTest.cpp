// The session description printed on the standard output when every output
// is RTP, with the stream sent to a local UDP port; none for mixed outputs.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "Fixtures.h"
#include "StageTestSupport.h"

namespace {

// A UDP socket bound to a free port of 127.0.0.1.
class LocalUdp {
public:
    // The port is left at 0, so bind picks a free one, and getsockname reads it back. The socket
    // is non-blocking so Datagrams can stop when nothing is queued.
    LocalUdp() {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~LocalUdp() { close(m_fd); }
    int Port() const { return m_port; }
    // Each recv takes one datagram off the queue. On the non-blocking socket, an empty queue makes
    // recv return -1 and ends the loop. A second call counts only datagrams that arrived since.
    int Datagrams() const {
        int n = 0;
        char buf[65536];
        while (recv(m_fd, buf, sizeof(buf), 0) > 0) n++;
        return n;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Runs the conversion with the standard output going to a file; returns what was written.
std::string StdoutOf(const std::vector<std::string>& words, stagetest::RunOutcome& r) {
    const std::string path = stagetest::FreshPath("stdout.txt");
    // Flushing before the redirect keeps output buffered earlier out of the file. Flushing after
    // the run pushes the conversion's own output into the file before the descriptor is put back.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    // After dup2 the standard output descriptor refers to the file, so the extra descriptor is
    // closed. `saved` keeps the original for the restore.
    close(fd);
    r = stagetest::Convert(words);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(SessionDescription, PrintedWhenEveryOutputIsRtp) {
    LocalUdp udp;
    const std::string url = "rtp://127.0.0.1:" + std::to_string(udp.Port());
    stagetest::RunOutcome r;
    const std::string out =
        StdoutOf({"-i", fixtures::VideoOnlyMp4(), "-c", "copy", "-f", "rtp", url}, r);
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    // The description follows a "SDP:" line and starts with v=0. The media line uses the bound
    // port and the dynamic payload type 96, mapped to H264 with a 90000 Hz clock.
    ASSERT_NE(out.find("SDP:\nv=0"), std::string::npos) << out;
    EXPECT_NE(out.find("m=video " + std::to_string(udp.Port()) + " RTP/AVP 96"), std::string::npos)
        << out;
    EXPECT_NE(out.find("a=rtpmap:96 H264/90000"), std::string::npos) << out;
    EXPECT_EQ(out.back(), '\n');
    EXPECT_GT(udp.Datagrams(), 0);
}

// With an mkv output beside the RTP one, no description is printed, but RTP packets are still
// sent.
TEST(SessionDescription, NotPrintedForMixedOutputs) {
    LocalUdp udp;
    const std::string url = "rtp://127.0.0.1:" + std::to_string(udp.Port());
    stagetest::RunOutcome r;
    const std::string out = StdoutOf({"-i", fixtures::VideoOnlyMp4(), "-c", "copy", "-f", "rtp",
                                      url, "-c", "copy", stagetest::FreshPath("beside-rtp.mkv")},
                                     r);
    ASSERT_EQ(r.result.eOutcome, CONVERT_DONE) << r.result.szReason;
    EXPECT_EQ(out.find("SDP:"), std::string::npos) << out;
    EXPECT_GT(udp.Datagrams(), 0);
}

}  // namespace

// The DVD reader against plain read() on the same authored title set, in
// one process (files in the page cache after a first pass):
//   (a) title open: IFO parse and reader open, against reading the IFO file
//       and opening the VOB files with plain calls
//   (b) sector throughput of a whole title, through the pack parser and in
//       raw sector mode, against read() of the VOB files in 32 KiB blocks
// Each case runs several rounds; the best round of each side counts.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "BenchClock.h"
#include "DvdFixtures.h"
#include "nav/DVDReader.h"
#include "nav/TitleList.h"

namespace {

size_t PlainRead(const std::vector<std::string>& files) {
    std::vector<uint8_t> buf(32768);
    size_t total = 0;
    for (const std::string& f : files) {
        const int fd = ::open(f.c_str(), O_RDONLY);
        if (fd < 0) continue;
        for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) total += size_t(n);
        ::close(fd);
    }
    return total;
}

}  // namespace

int main() {
    dvdfix::ProgramSpec longer;
    longer.frames = 25 * 40;
    longer.gop = 12;
    std::printf("authoring a 40 s title set...\n");
    const dvdfix::TitleSet set = dvdfix::AuthorTitleSet({{longer}}, true);
    PlainRead(set.vobs);

    // (a) title open
    const int openRounds = 200;
    const double ours = bench::BestWallSeconds(5, [&] {
        for (int i = 0; i < openRounds; ++i) {
            dvd::TitleList list;
            list.VTSParseIFO(set.ifo);
            dvd::DVDReader reader;
            reader.DVDReaderOpen(set.vobs, 0, 0, 0, &list, 0, 10, false, 0);
        }
    });
    const double plain = bench::BestWallSeconds(5, [&] {
        for (int i = 0; i < openRounds; ++i) {
            PlainRead({set.ifo});
            for (const std::string& v : set.vobs) {
                const int fd = ::open(v.c_str(), O_RDONLY);
                uint8_t sector[2048];
                if (fd >= 0 && ::read(fd, sector, sizeof sector) < 0) std::perror("read");
                if (fd >= 0) ::close(fd);
            }
        }
    });
    std::printf("title open: %.1f us (plain calls %.1f us), ratio %.2f\n", ours / openRounds * 1e6,
                plain / openRounds * 1e6, ours / plain);

    // (b) sector throughput
    size_t bytes = 0;
    const double base = bench::BestWallSeconds(7, [&] { bytes = PlainRead(set.vobs); });
    std::printf("plain read(): %.0f MB/s (%zu bytes)\n", bytes / base / 1e6, bytes);
    for (int mode : {0, dvd::DVDReader::kRawSectors}) {
        size_t got = 0;
        const double t = bench::BestWallSeconds(7, [&] {
            dvd::TitleList list;
            list.VTSParseIFO(set.ifo);
            dvd::DVDReader reader;
            reader.DVDReaderOpen(set.vobs, mode, 0, 0, &list, 0, 10, false, 0);
            std::vector<uint8_t> buf(4096);
            got = 0;
            for (int64_t n; (n = reader.DVDReaderRead(buf.data(), buf.size())) > 0;)
                got += size_t(n);
        });
        std::printf("title read (%s): %.0f MB/s (%zu bytes), ratio to plain read() %.2f\n",
                    mode == 0 ? "pack parser" : "raw sectors", got / t / 1e6, got,
                    (got / t) / (bytes / base));
    }
    return 0;
}

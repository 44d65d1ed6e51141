// Fuzz target: the pack parser (with its payload hooks) over sectors and the
// stream input's walk and audio dispatch (LPCM, DTS, AC-3 and MPEG audio
// hand-over) over the same bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nav/DVDReader.h"
#include "nav/PackParser.h"
#include "stream/StreamInput.h"

namespace {

// Counts what it is given. Once the total passes 4 MiB (4u<<20 bytes), it returns 0, so the parser
// meets a sink that stops accepting.
struct Sink : dvd::KeptSectorSink {
    size_t total = 0;
    size_t TitleBufferWrite(const uint8_t*, size_t n) override {
        total += n;
        return total > (4u << 20) ? 0 : n;
    }
};

// Serves as payload consumer and PCM sink at once. It sums every byte and sample it is handed, two
// samples per frame, so each one is read.
struct Consumer : dvd::PayloadConsumer, dvd::PcmSink {
    size_t bytes = 0;
    void Start(int) override {}
    void Payload(const uint8_t* d, size_t n, int64_t, int) override {
        for (size_t i = 0; i < n; ++i) bytes += d[i];
    }
    void AppendPcm(const int16_t* s, size_t frames, int) override {
        for (size_t i = 0; i < frames * 2; ++i) bytes += size_t(s[i] & 1);
    }
};

// Hands out at most 1500 bytes per read and 0 at the end, so larger requests come back short.
class Memory : public dvd::ByteReader {
public:
    Memory(const uint8_t* d, size_t n) : m_d(d), m_n(n) {}
    int64_t ReadBytes(uint8_t* dst, size_t n) override {
        // m_at never passes m_n, so m_n - m_at cannot wrap.
        const size_t take = std::min({n, m_n - m_at, size_t(1500)});
        std::copy(m_d + m_at, m_d + m_at + take, dst);
        m_at += take;
        return int64_t(take);
    }

private:
    const uint8_t* m_d;
    size_t m_n, m_at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The parser reads files: hand it the bytes as an anonymous file.
    const int fd = memfd_create("packs", MFD_CLOEXEC);
    if (fd >= 0) {
        if (::write(fd, data, size) == ssize_t(size)) {
            const std::string path = "/proc/self/fd/" + std::to_string(fd);
            dvd::PackParser parser;
            parser.PackParserReset({path});
            // Every payload hook reads every byte it is handed.
            size_t handed = 0;
            const dvd::PayloadCallback hook = [&handed](const uint8_t* d, size_t n, int) {
                for (size_t i = 0; i < n; ++i) handed += d[i];
                return true;
            };
            // The same hook goes on every record of both stream tables, so every payload reaches
            // it.
            for (dvd::StreamTable* t : {&parser.Streams(), &parser.SubStreams()})
                for (dvd::StreamRecord& r : *t) r.callback = hook;
            Sink sink;
            // The first cell is VOB 1 cell 1; the second has VOB id 0xFFFF.
            std::vector<dvd::DVDCellInfo> cells(2);
            cells[0].wVobId = 1;
            cells[0].bCellId = 1;
            cells[1].wVobId = 0xFFFF;
            cells[1].bCellId = 2;
            if (parser.PackParserOpen(&sink) == 0) {
                // At most 100000 packs. The input length's parity supplies the second argument.
                for (int i = 0; i < 100000 && parser.PackParserReadPack(&cells, size & 1) == 0;
                     ++i) {
                }
                parser.PackParserSummary();
                parser.PackParserClose();
            }
            // The reader's refill over the same bytes, as a plain file and as a one-cell title.
            for (int mode : {0, dvd::DVDReader::kRawSectors}) {
                dvd::TitleList list;
                list.Titles().resize(1);
                list.Titles()[0].pCells = cells;
                list.Titles()[0].pCells[0].llLastSector = int64_t(size / 2048);
                list.Titles()[0].nCells = 2;
                for (dvd::TitleList* l : {static_cast<dvd::TitleList*>(nullptr), &list}) {
                    dvd::DVDReader reader;
                    if (!reader.DVDReaderOpen({path}, mode, 0, 0, l, l ? 0 : -1, 1, false, 0))
                        continue;
                    uint8_t buf[4096];
                    for (int i = 0; i < 10000 && reader.DVDReaderRead(buf, sizeof buf) > 0; ++i) {
                    }
                }
            }
        }
        ::close(fd);
    }
    // The dispatch walk runs twice, once for each of audio tracks 0 and 1.
    for (int track = 0; track < 2; ++track) {
        Memory source(data, size);
        Consumer c;
        dvd::StreamInput in(&source);
        in.Reset();
        in.SetPackMode(true);
        dvd::DispatchOptions o;
        o.audioTrack = track;
        o.subpictureTrack = 0;
        in.Dispatch().SetOptions(o);
        in.Dispatch().SetConsumers(&c, &c, &c, &c);
        uint8_t buf[3000];
        while (in.Refill(buf, sizeof buf) > 0) in.SetAudioEnabled(true);
    }
    return 0;
}

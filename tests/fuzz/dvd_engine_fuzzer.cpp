// Fuzz target: the decoding engine over a one-title VOB: open, every frame
// with frame-rate conversion, subpictures and audio, a seek, and the reopen
// after a read failure. The first byte picks the options.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/MPEG2Dec.h"
#include "nav/TitleList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t pick = data[0];
    // The engine opens paths, so everything after the first byte is written to an anonymous file
    // and reached through /proc/self/fd.
    const int fd = memfd_create("title", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data + 1, size - 1) == ssize_t(size - 1)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        // Only whole 2048-byte sectors count; 5000 input bytes make 2.
        const int64_t sectors = int64_t((size - 1) / 2048);
        dvd::TitleList list;
        list.Titles().resize(1);
        dvd::DVDTitleInfo& title = list.Titles()[0];
        // Two cells of VOB 1 split the sectors: cell 1 ends at sectors/2, and cell 2 runs from
        // sectors/2+1 to sectors.
        title.pCells.resize(2);
        title.pCells[0].wVobId = title.pCells[1].wVobId = 1;
        title.pCells[0].bCellId = 1;
        title.pCells[1].bCellId = 2;
        title.pCells[0].llLastSector = sectors / 2;
        title.pCells[1].llFirstSector = sectors / 2 + 1;
        title.pCells[1].llLastSector = sectors;
        title.pCells[0].dbDuration = title.pCells[1].dbDuration = 1.0;
        title.nCells = 2;

        dvdengine::EngineOptions o;
        o.audioTrack = pick & 1;
        // A two-bit field: 0 to 2 pass unchanged, and 3 becomes coding 4.
        o.audioCoding = (pick >> 1 & 3) == 3 ? 4 : (pick >> 1 & 3);
        o.subpictureTrack = (pick & 8) ? 0 : -1;
        // Bits 4 to 6 give a frame rate code from -1 to 6. Bit 6 also picks the audio mode below,
        // so those two settings are not independent.
        o.frameRateCode = (pick >> 4 & 7) - 1;
        o.fieldMode = pick >> 7 ? 3 : 0;
        o.audioMode = pick & 0x40 ? 4 : 0;
        dvdengine::MPEG2Dec engine;
        double rate = 0;
        int chroma = 0, w = 0, h = 0;
        if (engine.MPEG2DecOpen({path}, &list, o, &rate, &chroma, &w, &h) == 0) {
            dvdengine::EngineFrame f;
            const int16_t* pcm = nullptr;
            int count = 0;
            size_t sum = 0;
            // Two rounds of up to 200 frames. Between them a failed engine is reopened and a seek
            // goes to a third of the sectors, so the second round reads after both.
            for (int round = 0; round < 2; ++round) {
                for (int i = 0; i < 200 && engine.MPEG2DecNextFrame(&f, &w, &h, &pcm, &count);
                     ++i) {
                    // Touches the last byte of a w by h luma plane and the last PCM sample, so the
                    // whole reported extent is read.
                    if (f.y) sum += f.y[size_t(w) * size_t(h) - 1];
                    if (pcm && count > 0) sum += size_t(pcm[count - 1] & 1);
                }
                if (engine.Failed()) engine.MPEG2DecReopen();
                engine.MPEG2DecSeek(sectors / 3);
            }
            // The sum feeds a branch so the reads above have an effect on the program.
            if (sum == 1) ::usleep(0);
        }
    }
    ::close(fd);
    return 0;
}

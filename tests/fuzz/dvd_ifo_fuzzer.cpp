// Fuzz target: the VTS IFO parser and the title list built from it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nav/TitleList.h"
#include "nav/VtsIfo.h"

// The same bytes go through both the title list's parser and VtsIfo::FromBytes. Chains are queried
// only when FromBytes returns an object.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    dvd::TitleList list;
    list.ParseIFOBytes(bytes);
    std::string error;
    std::unique_ptr<dvd::VtsIfo> ifo = dvd::VtsIfo::FromBytes(bytes, &error);
    if (!ifo) return 0;
    // At most 64 chains. Each is asked for its time, up to 256 cells, audio labels 0 to 8 and
    // subpicture labels 0 to 32.
    for (int c = 0; c < ifo->ChainCount() && c < 64; ++c) {
        dvd::ChainTime t;
        ifo->VTSChainTime(c, &t);
        std::vector<dvd::DVDCellInfo> cells(256);
        ifo->VTSChainCells(c, cells.data(), int(cells.size()));
        for (int k = 0; k < 9; ++k) {
            std::string label;
            int coding = 0, stream = 0;
            ifo->VTSAudioLabel(k, c, &label, &coding, &stream);
        }
        for (int k = 0; k < 33; ++k) {
            std::string label;
            int stream = 0;
            ifo->VTSSubpictureLabel(k, c, &label, &stream);
        }
    }
    return 0;
}

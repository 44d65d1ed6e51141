// The title list records: one DVDTitleInfo per program chain, with its cells.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dvd {

struct DVDCellInfo {
    int64_t llFirstSector = 0;  // first sector of the cell's first VOBU
    int64_t llLastSector = 0;   // last sector of the cell's last VOBU
    uint16_t wVobId = 0;
    uint8_t bCellId = 0;
    uint8_t bAngle = 0x11;    // high nibble: cells in the block; low: position from 1
    int64_t llChapter = 0;    // program index from 0
    double dbDuration = 0.0;  // seconds
};

struct DVDTitleInfo {
    std::string szLabel;
    int nCells = 0;
    std::vector<DVDCellInfo> pCells;  // empty for a title without cells
    int bScanned = 0;
    double dbDuration = 0.0;                           // set when the DVD reader opens the title
    std::array<std::array<uint8_t, 3>, 16> palette{};  // Y, Cr, Cb
    int nAudio = 0;
    std::array<std::string, 32> szAudioLabel;
    std::array<int, 32> iAudioCoding{};
    std::array<int, 32> iAudioStream{};
    int nSubpictures = 0;
    std::array<std::string, 32> szSubpictureLabel;
    std::array<int, 32> iSubpictureStream{};
    uint32_t dwProhibitedOps = 0;
};

// Sum of the cells' durations in seconds.
double TitleCellDuration(const DVDTitleInfo& title);

}  // namespace dvd

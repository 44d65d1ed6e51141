// The IFO handle of one video title set: its information management table
// and its program chain information table, with bounds-checked accessors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TitleInfo.h"

namespace dvd {

struct ChainTime {
    int cells = 0;
    int hours = 0, minutes = 0, seconds = 0, frames = 0;  // binary, from BCD
    uint32_t prohibitedOps = 0;
};

class VtsIfo {
public:
    // Reads and checks the file; null with the reason in *error on failure,
    // among them any count (chains, streams, programs, cells) larger than
    // the table it counts.
    static std::unique_ptr<VtsIfo> VTSOpenIFO(const std::string& path, std::string* error);
    // Same, from bytes already in memory (the whole IFO file).
    static std::unique_ptr<VtsIfo> FromBytes(std::vector<uint8_t> bytes, std::string* error);

    int ChainCount() const;
    // The chain's bytes from its start to the end of the loaded table, or
    // null for a chain outside the table.
    const uint8_t* Chain(int chain, size_t* available) const;
    int ChainCellCount(int chain) const;
    // The chain's program map, cell playback table and cell position table,
    // each with the number of whole entries that lie in the loaded table.
    const uint8_t* ProgramMap(int chain, int* entries) const;
    const uint8_t* CellPlayback(int chain, int* entries) const;
    const uint8_t* CellPosition(int chain, int* entries) const;

    // False for a chain outside the table.
    bool VTSChainTime(int chain, ChainTime* time) const;
    // Fills the cells that both cell tables hold (at most `count`); returns
    // how many were filled.
    int VTSChainCells(int chain, DVDCellInfo* cells, int count) const;
    int VTSAudioCount(int chain) const;
    // Track k of the chain: label, IFO coding and stream number; false when
    // the chain has no k-th track.
    bool VTSAudioLabel(int k, int chain, std::string* label, int* coding, int* stream) const;
    int VTSSubpictureCount(int chain) const;
    bool VTSSubpictureLabel(int k, int chain, std::string* label, int* stream) const;
    // The chain's palette (entry i = Y, Cr, Cb); false without a chain.
    bool ChainPalette(int chain, std::array<std::array<uint8_t, 3>, 16>* palette) const;

    int AudioAttributeCount() const;
    int SubpictureAttributeCount() const;

private:
    VtsIfo() = default;
    // The audio tracks (stream number and the attribute entry that gives its
    // coding) in ascending stream numbers, one per coding and number.
    std::vector<std::pair<int, int>> AudioStreams(int chain) const;
    // The marked subpicture stream numbers in ascending order and the
    // attribute entry of each.
    std::vector<std::pair<int, int>> SubpictureStreams(int chain) const;
    const uint8_t* Table(int chain, size_t offsetField, size_t entrySize, int* entries) const;
    size_t TableRoom(int chain, size_t offsetField) const;
    // False, with the reason, when a count is larger than its table.
    bool CheckCounts(std::string* error) const;

    std::vector<uint8_t> m_mat;    // first 2048 bytes
    std::vector<uint8_t> m_pgcit;  // the program chain information table
};

// Longest chain time in seconds, total cells and chain count of an IFO file;
// false (with the reason) when it cannot be read.
bool VTSSummary(const std::string& path, double* longest, int* totalCells, int* chains,
                std::string* error);

}  // namespace dvd

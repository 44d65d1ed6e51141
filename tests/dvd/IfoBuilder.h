// A small VTS IFO file built in memory for the parser's edge cases: one
// management sector and a program chain table with the chains given.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dvdtest {

struct CellSpec {
    int category = 0;  // block mode, 2 bits
    uint32_t first = 0, last = 0;
    uint16_t vob = 1;
    uint8_t cell = 1;
    uint8_t time[4] = {0, 0, 1, 0x40};  // BCD h, m, s, frames with rate bits
};

struct ChainSpec {
    std::vector<uint8_t> programMap = {1};
    std::vector<CellSpec> cells = {CellSpec{}};
    std::vector<uint16_t> audioControl;       // raw 2-byte controls
    std::vector<uint32_t> subpictureControl;  // raw 4-byte controls
    uint8_t time[4] = {0, 0, 1, 0x40};
    uint32_t prohibited = 0;
    int declaredCells = -1;  // byte 3; -1 = cells.size()
};

struct AudioAttr {
    int coding = 0, channels = 2;
    char lang[2] = {'e', 'n'};
};

struct IfoSpec {
    uint8_t videoByte = 0;  // byte 0x200
    std::vector<AudioAttr> audio;
    std::vector<std::string> subpictureLangs;
    std::vector<ChainSpec> chains = {ChainSpec{}};
};

// Big-endian, the byte order of every IFO field written here.
inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    Put16(b, at, v >> 16);
    Put16(b, at + 2, v & 0xFFFF);
}

// The first 2048-byte sector holds the management data. The chain table is appended right after
// it, which is why 0xCC records sector 1.
inline std::vector<uint8_t> BuildIfo(const IfoSpec& spec) {
    std::vector<uint8_t> f(2048, 0);
    std::memcpy(f.data(), "DVDVIDEO-VTS", 12);
    Put32(f, 0xCC, 1);
    f[0x200] = spec.videoByte;
    Put16(f, 0x202, uint32_t(spec.audio.size()));
    // The count at 0x202 is the real size, but at most 8 entries are written, so a larger spec
    // declares more streams than it fills.
    for (size_t i = 0; i < spec.audio.size() && i < 8; ++i) {
        const size_t at = 0x204 + 8 * i;
        // Coding goes in the top 3 bits. Channels are stored as count minus 1 in the low 3 bits,
        // e.g. 6 channels gives 5.
        f[at] = uint8_t(spec.audio[i].coding << 5);
        f[at + 1] = uint8_t((spec.audio[i].channels - 1) & 7);
        f[at + 2] = uint8_t(spec.audio[i].lang[0]);
        f[at + 3] = uint8_t(spec.audio[i].lang[1]);
    }
    Put16(f, 0x254, uint32_t(spec.subpictureLangs.size()));
    for (size_t i = 0; i < spec.subpictureLangs.size() && i < 32; ++i) {
        f[0x256 + 6 * i + 2] = uint8_t(spec.subpictureLangs[i][0]);
        f[0x256 + 6 * i + 3] = uint8_t(spec.subpictureLangs[i][1]);
    }
    // An 8-byte table header plus one 8-byte pointer entry per chain; the chains themselves
    // follow.
    std::vector<uint8_t> t(8 + 8 * spec.chains.size(), 0);
    Put16(t, 0, uint32_t(spec.chains.size()));
    for (size_t c = 0; c < spec.chains.size(); ++c) {
        const ChainSpec& ch = spec.chains[c];
        // A fixed 0xEC-byte chain header. The program map, cell playback and cell position tables
        // come after it, at offsets stored at 0xE6, 0xE8 and 0xEA from the chain start.
        std::vector<uint8_t> p(0xEC, 0);
        p[2] = uint8_t(ch.programMap.size());
        p[3] = uint8_t(ch.declaredCells >= 0 ? ch.declaredCells : int(ch.cells.size()));
        std::memcpy(&p[4], ch.time, 4);
        Put32(p, 8, ch.prohibited);
        for (size_t i = 0; i < ch.audioControl.size() && i < 8; ++i)
            Put16(p, 0x0C + 2 * i, ch.audioControl[i]);
        for (size_t i = 0; i < ch.subpictureControl.size() && i < 32; ++i)
            Put32(p, 0x1C + 4 * i, ch.subpictureControl[i]);
        // Sixteen 4-byte palette entries from 0xA4, each different, e.g. i=2 gives 32, 130, 126.
        for (int i = 0; i < 16; ++i) {
            p[0xA4 + 4 * i + 1] = uint8_t(16 * i);
            p[0xA4 + 4 * i + 2] = uint8_t(128 + i);
            p[0xA4 + 4 * i + 3] = uint8_t(128 - i);
        }
        Put16(p, 0xE6, uint32_t(p.size()));
        p.insert(p.end(), ch.programMap.begin(), ch.programMap.end());
        while (p.size() % 4) p.push_back(0);
        Put16(p, 0xE8, uint32_t(p.size()));
        for (const CellSpec& cell : ch.cells) {
            // A 24-byte playback entry: category in the top 2 bits of byte 0, time at 4, first
            // sector at 8, last sector at 20.
            std::vector<uint8_t> e(24, 0);
            e[0] = uint8_t(cell.category << 6);
            std::memcpy(&e[4], cell.time, 4);
            Put32(e, 8, cell.first);
            Put32(e, 20, cell.last);
            p.insert(p.end(), e.begin(), e.end());
        }
        Put16(p, 0xEA, uint32_t(p.size()));
        for (const CellSpec& cell : ch.cells) {
            // A 4-byte position entry: VOB id big-endian in bytes 0-1, cell id in byte 3.
            std::vector<uint8_t> e(4, 0);
            Put16(e, 0, cell.vob);
            e[3] = cell.cell;
            p.insert(p.end(), e.begin(), e.end());
        }
        // The chain's offset is measured from the table start, so it is t.size() just before the
        // chain is appended.
        Put32(t, 8 + 8 * c + 4, uint32_t(t.size()));
        t.insert(t.end(), p.begin(), p.end());
    }
    // Stores the offset of the table's last byte, hence size minus 1.
    Put32(t, 4, uint32_t(t.size() - 1));
    f.insert(f.end(), t.begin(), t.end());
    // Rounds the file up to whole 2048-byte sectors.
    f.resize((f.size() + 2047) / 2048 * 2048, 0);
    return f;
}

}  // namespace dvdtest

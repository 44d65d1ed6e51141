// Building the title list from the program chains of a VTS IFO file.
#include "TitleList.h"

#include <cstdio>

#include "VtsIfo.h"

namespace dvd {

DVDTitleInfo* TitleList::Title(int index) {
    if (index < 0 || size_t(index) >= m_titles.size()) return nullptr;
    return &m_titles[size_t(index)];
}

// Without a callback nothing is sent and -1 is returned.
int TitleList::Message(const std::string& text, int level) const {
    return m_message ? m_message(text.c_str(), level) : -1;
}

// The detailed reason goes to m_error, while the message sent at level 1 carries only the fixed
// text and the path.
bool TitleList::VTSParseIFO(const std::string& path) {
    m_error.clear();
    if (path.empty()) return true;
    std::string why;
    std::unique_ptr<VtsIfo> ifo = VtsIfo::VTSOpenIFO(path, &why);
    if (!ifo) {
        m_error = "Unable to parse as an IFO-File. \"" + path + "\": " + why;
        char text[4200];
        std::snprintf(text, sizeof text, "%s \n \"%s\" ", "Unable to parse as an IFO-File.",
                      path.c_str());
        Message(text, 1);
        return false;
    }
    return Build(*ifo);
}

// Unlike VTSParseIFO this sends no message; a failure is seen only through the return value and
// LastError().
bool TitleList::ParseIFOBytes(std::vector<uint8_t> bytes) {
    m_error.clear();
    std::string why;
    std::unique_ptr<VtsIfo> ifo = VtsIfo::FromBytes(std::move(bytes), &why);
    if (!ifo) {
        m_error = "Unable to parse as an IFO-File: " + why;
        return false;
    }
    return Build(*ifo);
}

bool TitleList::Build(const VtsIfo& ifo) {
    const int chains = ifo.ChainCount();
    // The list is replaced wholesale, one default title per chain, before anything is filled in.
    m_titles.assign(size_t(chains), DVDTitleInfo{});
    for (int c = 0; c < chains; ++c) {
        DVDTitleInfo& t = m_titles[size_t(c)];
        t.nAudio = ifo.VTSAudioCount(c);
        for (int k = 0; k < t.nAudio; ++k) {
            int coding = 0, stream = 0;
            // A label that cannot be built marks the slot as "Free channel" and leaves its coding
            // and stream at 0.
            if (!ifo.VTSAudioLabel(k, c, &t.szAudioLabel[size_t(k)], &coding, &stream)) {
                t.szAudioLabel[size_t(k)] = "Free channel";
                continue;
            }
            t.iAudioCoding[size_t(k)] = coding;
            t.iAudioStream[size_t(k)] = stream;
        }
        t.nSubpictures = ifo.VTSSubpictureCount(c);
        for (int k = 0; k < t.nSubpictures; ++k) {
            std::string label;
            int stream = 0;
            if (!ifo.VTSSubpictureLabel(k, c, &label, &stream)) {
                t.szSubpictureLabel[size_t(k)] = "Free channel";
                continue;
            }
            t.szSubpictureLabel[size_t(k)] = "[" + std::to_string(k) + "] " + label;
            t.iSubpictureStream[size_t(k)] = stream;
            // The palette is copied only when at least one subpicture label is built; otherwise it
            // keeps its default value.
            ifo.ChainPalette(c, &t.palette);
        }
        ChainTime time;
        ifo.VTSChainTime(c, &time);
        t.dwProhibitedOps = time.prohibitedOps;
        char label[96];
        // Example: chain 3 lasting 1 h 2 min 5 s gives "[03] Length:01:02:05"; frames are not
        // shown.
        std::snprintf(label, sizeof label, "[%02u] Length:%02u:%02u:%02u", unsigned(c),
                      unsigned(time.hours), unsigned(time.minutes), unsigned(time.seconds));
        t.szLabel = label;
        if (time.cells > 0) {
            t.pCells.assign(size_t(time.cells), DVDCellInfo{});
            // Cells the tables do not hold are left out.
            t.nCells = ifo.VTSChainCells(c, t.pCells.data(), time.cells);
            // VTSChainCells may fill fewer cells than the chain declares, so the vector is cut to
            // what was filled; a chain with no cells keeps an empty vector and nCells 0.
            t.pCells.resize(size_t(t.nCells));
        }
        t.bScanned = 0;
    }
    return true;
}

const std::vector<DVDTitleInfo>* TitleList::DVDParseTitleSet(const std::string& path) {
    DVDFreeTitleList();
    if (!VTSParseIFO(path)) {
        Message("IFO parsing failed.", 1);
        return nullptr;
    }
    return &m_titles;
}

}  // namespace dvd

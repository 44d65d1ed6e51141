// The title list of one open title set: one title per program chain of the
// VTS IFO file, or the one title the scan of plain MPEG files builds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TitleInfo.h"

namespace dvd {

class VtsIfo;

// Message hook of the DVD reader and the parser: text and level (1 error,
// 2 warning, 3 information); returns the callback's result.
using MessageCallback = std::function<int(const char* text, int level)>;

class TitleList {
public:
    // Builds the list from the IFO file; an empty name leaves it empty and
    // succeeds. False on failure, with the reason in LastError().
    bool VTSParseIFO(const std::string& path);
    // The same from the bytes of an IFO file in memory.
    bool ParseIFOBytes(std::vector<uint8_t> bytes);
    // Drops the list and parses the file; on failure sends "IFO parsing
    // failed." at level 1 and returns null.
    const std::vector<DVDTitleInfo>* DVDParseTitleSet(const std::string& path);

    void DVDFreeTitleList() { m_titles.clear(); }
    const std::vector<DVDTitleInfo>& DVDGetTitleList() const { return m_titles; }
    std::vector<DVDTitleInfo>& Titles() { return m_titles; }
    // The title at index, or null outside the list.
    DVDTitleInfo* Title(int index);

    void SetMessageCallback(MessageCallback cb) { m_message = std::move(cb); }
    const std::string& LastError() const { return m_error; }

private:
    bool Build(const VtsIfo& ifo);
    int Message(const std::string& text, int level) const;

    std::vector<DVDTitleInfo> m_titles;
    std::string m_error;
    MessageCallback m_message;
};

}  // namespace dvd

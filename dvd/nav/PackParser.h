// The program-stream pack parser: walks pack headers, system headers and PES
// packets, keeps the sectors of the title's cells (decided by the navigation
// packs), counts packets and bytes per stream, and reports what it finds.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BlockReader.h"
#include "TitleInfo.h"
#include "TitleList.h"

namespace dvd {

// Payload hook of one stream: payload bytes (those in the current sector),
// the stream id; false stops the parser after this packet.
using PayloadCallback = std::function<bool(const uint8_t* data, size_t n, int streamId)>;

struct StreamRecord {
    PayloadCallback callback;
    uint32_t packets = 0;
    uint64_t bytes = 0;
    double firstTime = 0.0;  // ms, 0 until seen
    uint8_t outputId = 0;
    bool save = true;
    bool reported = false;
};

using StreamTable = std::array<StreamRecord, 256>;

struct PackParserConfig {
    std::vector<std::string> path;  // the VOB files
    bool writeMarked = true;
    int frameRateOverride = -1;  // -1 none, else a 3-bit frame-rate code
    int aspectOverride = -1;     // -1 none, else a 2-bit aspect code
    int flags = 7;               // 2 report, 8 start as not wanted
};

class PackParser {
public:
    enum Result {
        kContinue = 0,
        kEnd = 1,
        kStopped = 2,
        kNotOpen = 3,
        kOpenFailed = 4,
        kBufferFull = 6,
        kBadData = 8
    };

    // Resets the configuration and both tables (ids to their index, save on,
    // no callbacks).
    void PackParserReset(std::vector<std::string> path);
    PackParserConfig& Config() { return m_config; }

    int PackParserOpen(KeptSectorSink* sink);
    // Reads one element. Cells and check: which navigation packs are wanted.
    int PackParserReadPack(const std::vector<DVDCellInfo>* cells, bool check);
    void PackParserClose();
    bool IsOpen() const { return m_open; }

    bool PackParserCheckCell(int vob, int cell, bool check, const std::vector<DVDCellInfo>* cells);
    void PackParserSummary() const;

    BlockReader* Reader() { return m_reader.get(); }
    StreamTable& Streams() { return m_streams; }
    StreamTable& SubStreams() { return m_subStreams; }
    uint32_t PackCount() const { return m_packs; }
    uint32_t SystemHeaderCount() const { return m_systemHeaders; }
    bool Wanted() const { return m_wanted; }

    void SetMessageCallback(MessageCallback cb) { m_message = std::move(cb); }

    static std::string PackParserStreamName(int id);
    static std::string PackParserFormatTime(double ms);
    static std::string FrameRateName(int code);
    static std::string AspectRatioName(int code);

private:
    void PackParserReport(StreamRecord& rec, int id, int sub, bool isPrivate1);
    int Message(const std::string& text, int level) const;
    int Finish(bool stopped);

    PackParserConfig m_config;
    std::unique_ptr<BlockReader> m_reader;
    bool m_open = false;
    StreamTable m_streams;
    StreamTable m_subStreams;
    uint32_t m_packs = 0;
    uint32_t m_systemHeaders = 0;
    int m_lastVob = -1;
    int m_lastCell = -1;
    bool m_wanted = true;
    bool m_videoReported = false;
    MessageCallback m_message;
};

}  // namespace dvd

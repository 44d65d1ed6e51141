// One element of an MPEG-2 program stream per call: pack header, system
// header or PES packet, deciding from the navigation packs which sectors
// belong to the title.
#include "PackParser.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace dvd {

namespace {

// MPEG-2 stream ids whose PES packets carry no optional header. Their whole length is payload,
// handled by the short path in PackParserReadPack.
bool IsGroupStream(int t) {
    return t == 0xBC || t == 0xBE || t == 0xBF || t == 0xF0 || t == 0xF1 || t == 0xF2 ||
           t == 0xF8 || t == 0xFF;
}

// vsnprintf truncates output longer than the 512-byte buffer.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

}  // namespace

// Besides the defaults, each stream and sub-stream maps to its own id, so the id pokes rewrite
// bytes unchanged until a mapping is set.
void PackParser::PackParserReset(std::vector<std::string> path) {
    m_config = PackParserConfig{};
    m_config.path = std::move(path);
    for (int i = 0; i < 256; ++i) {
        m_streams[size_t(i)] = StreamRecord{};
        m_streams[size_t(i)].outputId = uint8_t(i);
        m_subStreams[size_t(i)] = StreamRecord{};
        m_subStreams[size_t(i)].outputId = uint8_t(i);
    }
}

// Returns -1 when no callback is set.
int PackParser::Message(const std::string& text, int level) const {
    return m_message ? m_message(text.c_str(), level) : -1;
}

int PackParser::PackParserOpen(KeptSectorSink* sink) {
    // Flag 8 makes nothing wanted until a navigation pack names a wanted cell. Flag 2 leaves the
    // video header report pending.
    m_wanted = !(m_config.flags & 8);
    m_videoReported = !(m_config.flags & 2);
    m_lastVob = m_lastCell = -1;
    m_packs = m_systemHeaders = 0;
    for (StreamTable* t : {&m_streams, &m_subStreams})
        for (StreamRecord& r : *t) {
            r.packets = 0;
            r.bytes = 0;
            r.firstTime = 0.0;
            r.reported = false;
        }
    // Counters are reset on every call, but a reader is created only when none is open.
    if (m_open) return 0;
    m_reader = BlockReader::BlockReaderOpen(m_config.path, sink);
    if (!m_reader) return kOpenFailed;
    m_open = true;
    return 0;
}

void PackParser::PackParserClose() {
    if (m_reader) m_reader->BlockReaderClose();
    m_reader.reset();
    m_open = false;
}

// A cell is wanted when no check is asked or no cells are given, or when a cell matches. Cell 255
// matches every cell of its VOB, and VOB 0xFFFF matches that cell in any VOB. Example: a cell of
// VOB 1 with cell 255 accepts VOB 1 cell 7.
bool PackParser::PackParserCheckCell(int vob, int cell, bool check,
                                     const std::vector<DVDCellInfo>* cells) {
    bool wanted = !check || !cells || cells->empty();
    if (!wanted)
        for (const DVDCellInfo& c : *cells)
            if ((c.wVobId == vob && (c.bCellId == cell || c.bCellId == 255)) ||
                (c.wVobId == 0xFFFF && c.bCellId == cell)) {
                wanted = true;
                break;
            }
    if (m_config.flags & 2)
        Message(Format("  %s VOB-ID: %02u/CELL-ID: %02u [@LBA %u]", wanted ? "Found" : "Skipping",
                       unsigned(vob), unsigned(cell), m_reader ? m_reader->BlocksRead() : 0u),
                3);
    // Remembered so that PackParserReadPack checks again only when the VOB or cell changes.
    m_lastVob = vob;
    m_lastCell = cell;
    return wanted;
}

void PackParser::PackParserReport(StreamRecord& rec, int id, int sub, bool isPrivate1) {
    // Reports once per record, and only when flag 2 is set.
    if (!(m_config.flags & 2) || rec.reported) return;
    rec.reported = true;
    std::string text;
    const char* verb = rec.save ? "Saving" : "Found";
    if (isPrivate1)
        text = Format("%s 0x%02X = %s, sub 0x%02X", verb, 0xBD, PackParserStreamName(0xBD).c_str(),
                      sub);
    else
        text = Format("%s 0x%02X = %s", verb, id, PackParserStreamName(id).c_str());
    const int own = isPrivate1 ? sub : id;
    // The arrow shows the id the stream is saved under when it differs from its own.
    if (rec.save && rec.outputId != own) text += Format(" -> 0x%02X", rec.outputId);
    text += " [";
    if (rec.firstTime > 0) text += "PTS " + PackParserFormatTime(rec.firstTime) + " ";
    text += Format("@LBA %u]", m_reader ? m_reader->BlocksRead() : 0u);
    Message(text, 3);
}

int PackParser::Finish(bool stopped) {
    // Maps the block reader's state to a result. Buffer-full and read failures close the parser,
    // so later calls give kNotOpen and the caller's IsOpen check fails.
    const BlockReader::State s = m_reader->GetState();
    if (s == BlockReader::kBufferFull) {
        Message("The title buffer cannot take another sector.", 1);
        PackParserClose();
        return kBufferFull;
    }
    if (s == BlockReader::kReadFailure) {
        PackParserClose();
        return kBadData;
    }
    if (s == BlockReader::kEndOfList) return kEnd;
    return stopped ? kStopped : kContinue;
}

int PackParser::PackParserReadPack(const std::vector<DVDCellInfo>* cells, bool check) {
    if (!m_open) return kNotOpen;
    BlockReader& r = *m_reader;
    r.SetKeepAll(!check);
    const uint32_t code = r.BlockReaderGet(4);
    if (r.GetState() != BlockReader::kReading) return Finish(false);
    bool stopped = false;

    if (code == 0x1BA) {
        ++m_packs;
        // The pack header holds 10 bytes after its start code; the low 3 bits of the last byte
        // give the stuffing bytes to skip.
        r.Skip(9);
        r.Skip(r.BlockReaderGet(1) & 7);
        return Finish(false);
    }
    if (code == 0x1BB) {
        ++m_systemHeaders;
        r.SetKeep(m_config.writeMarked && m_wanted);
        r.SetSystemHeaderNote();
        // After the 8 fixed bytes come 3-byte stream entries, each starting with a set high bit.
        // The block end also stops the walk.
        r.Skip(8);
        while (r.GetState() == BlockReader::kReading && (r.BlockReaderPeek(0) >> 4) != 0) {
            if (r.Position() >= r.Available()) break;
            r.Skip(3);
        }
        return Finish(false);
    }
    if (code == 0x1B9) return Finish(false);
    // Anything other than a 00 00 01 start code is bad data.
    if ((code >> 8) != 1) {
        PackParserClose();
        return kBadData;
    }

    const int t = int(code & 0xFF);
    StreamRecord* rec;
    bool save;
    int sub = -1;
    if (t == 0xBD) {
        ++m_streams[0xBD].packets;
        // Sub-stream byte: after the length (2), flags (2), header length (1) and the header data.
        sub = r.BlockReaderPeek(5 + r.BlockReaderPeek(4));
        rec = &m_subStreams[size_t(sub)];
        save = false;
    } else {
        rec = &m_streams[size_t(t)];
        // The stream id byte lies just behind the position; it is rewritten with the output id, so
        // kept blocks carry the mapped id.
        r.BlockReaderPoke(-1, rec->outputId);
        save = rec->save;
    }
    const uint32_t length = r.BlockReaderGet(2);
    ++rec->packets;

    // Hands the payload to the record's callback and marks the block kept, but only when the
    // stream is saved and the cell wanted. Bytes past the current block are left out, and a false
    // return yields kStopped.
    auto hand = [&](long offset, size_t n) {
        if (!save || !m_wanted) return;
        if (rec->callback) {
            const long at = long(r.Position()) + offset;
            const size_t room =
                at >= 0 && size_t(at) < r.Available() ? r.Available() - size_t(at) : 0;
            const size_t have = std::min(n, room);
            if (!rec->callback(r.PeekBytes(offset, have), have, t)) stopped = true;
        }
        if (m_config.writeMarked) r.SetKeep(true);
    };

    if (IsGroupStream(t)) {
        // The DSI of a navigation pack names its cell; the PCI before it is
        // judged by the DSI that follows it in the pack.
        long dsi = -1;
        if (t == 0xBF && r.BlockReaderPeek(0) == 1)
            dsi = 0;
        else if (t == 0xBF && r.BlockReaderPeek(0) == 0 &&
                 r.BlockReaderPeekValue(long(length), 4) == 0x1BF &&
                 r.BlockReaderPeek(long(length) + 6) == 1)
            dsi = long(length) + 6;
        if (dsi >= 0) {
            const int vob = int(r.BlockReaderPeekValue(dsi + 25, 2));
            const int cell = r.BlockReaderPeek(dsi + 28);
            if (vob != m_lastVob || cell != m_lastCell)
                m_wanted = PackParserCheckCell(vob, cell, check, cells);
            // A wanted cell with marked writing keeps the block only if a system header was met in
            // it.
            if (!m_wanted)
                r.SetKeep(false);
            else if (m_config.writeMarked)
                r.SetKeep(r.SystemHeaderNote());
        }
        rec->bytes += length;
        PackParserReport(*rec, t, sub, false);
        hand(0, length);
        r.Skip(length);
        return Finish(stopped);
    }

    // Skips the first flag byte. The second holds the PTS flag 0x80, and the third gives the
    // header data length h.
    r.BlockReaderGet(1);
    const uint32_t flags2 = r.BlockReaderGet(1);
    const uint32_t h = r.BlockReaderGet(1);
    if ((flags2 & 0x80) && rec->firstTime == 0.0) {
        const uint8_t* p = r.PeekBytes(0, 5);
        if (p) {
            // Builds the 33-bit PTS from five bytes without the marker bits. Dividing by the 90
            // kHz clock gives milliseconds; for example, 90000 gives 1000 ms. Only the first PTS
            // is stored.
            const uint64_t pts = (uint64_t(p[0] >> 1) & 7) << 30 | uint64_t(p[1]) << 22 |
                                 uint64_t(p[2] >> 1) << 15 | uint64_t(p[3]) << 7 |
                                 uint64_t(p[4] >> 1);
            rec->firstTime = double(pts) / 90.0;
        }
    }
    // Skips the header data and one byte more: the sub-stream byte for private 1, or the first
    // payload byte for other streams, which is why those hand from offset -1.
    r.Skip(h + 1);
    PackParserReport(*rec, t, sub, t == 0xBD);
    // The length covers the 2 flag bytes, the header length byte and h header bytes. Example:
    // length 2028 with h 5 gives 2020.
    const int64_t payload = int64_t(length) - int64_t(h) - 3;
    if (payload > 0) m_streams[size_t(t)].bytes += uint64_t(payload);
    if (t == 0xBD) {
        if (payload > 0) rec->bytes += uint64_t(payload);
        // For private 1, the sub-stream byte is rewritten and saving is decided by the
        // sub-stream's record.
        r.BlockReaderPoke(-1, rec->outputId);
        save = rec->save;
    }
    // A sequence header at the first payload byte gives 12-bit width and height and, in its byte
    // 7, the aspect and frame-rate nibbles. Byte 7 lies at offset 6 from the position, where the
    // overrides are written back.
    if (t >= 0xE0 && t <= 0xE7 && r.BlockReaderPeekValue(-1, 4) == 0x1B3) {
        const uint8_t* p = r.PeekBytes(-1, 8);
        if (p && !m_videoReported) {
            m_videoReported = true;
            Message(Format("  Width = %u", unsigned(p[4] << 4 | p[5] >> 4)), 3);
            Message(Format("  Height = %u", unsigned((p[5] & 15) << 8 | p[6])), 3);
            Message("  Aspect-ratio = " + AspectRatioName(p[7] >> 4), 3);
            Message("  Frame-rate = " + FrameRateName(p[7] & 15), 3);
        }
        if (p) {
            uint8_t b = p[7];
            if (m_config.frameRateOverride >= 0)
                b = uint8_t((b & 0xF0) | (m_config.frameRateOverride & 0x0F));
            if (m_config.aspectOverride >= 0)
                b = uint8_t(((m_config.aspectOverride & 0x0F) << 4) | (b & 0x0F));
            r.BlockReaderPoke(6, b);
        }
    }
    // Private stream 1: the sub-stream id is already behind the position.
    const int64_t handed = t == 0xBD ? payload - 1 : payload;
    hand(t == 0xBD ? 0 : -1, handed > 0 ? size_t(handed) : 0);
    // h + 4 bytes have been read since the length: three header bytes plus the h + 1 skipped.
    const int64_t rest = int64_t(length) - int64_t(h) - 4;
    if (rest > 0) r.Skip(uint64_t(rest));
    return Finish(stopped);
}

// Lists every stream that has packets. Under private 1 it lists each sub-stream and its start
// delay against the first PTS of video 0.
void PackParser::PackParserSummary() const {
    Message("Summary:", 3);
    Message(Format("MPEG Packs = %u", m_packs), 3);
    if (m_systemHeaders) Message(Format("System headers = %u", m_systemHeaders), 3);
    for (int id = 0; id < 256; ++id) {
        const StreamRecord& s = m_streams[size_t(id)];
        if (!s.packets) continue;
        Message(Format("%s packets = %u, total bytes = %u", PackParserStreamName(id).c_str(),
                       s.packets, unsigned(s.bytes)),
                3);
        if (id != 0xBD) continue;
        for (int sub = 0; sub < 256; ++sub) {
            const StreamRecord& ss = m_subStreams[size_t(sub)];
            if (!ss.packets) continue;
            Message(Format("  Sub 0x%02X packets = %u, total bytes = %u", sub, ss.packets,
                           unsigned(ss.bytes)),
                    3);
            const double video = m_streams[0xE0].firstTime;
            if (ss.firstTime != 0.0 && video != 0.0 && ss.firstTime != video)
                Message("   --> (delay " + PackParserFormatTime(ss.firstTime - video) + ")", 3);
            else
                Message("", 3);
        }
    }
}

std::string PackParser::PackParserStreamName(int id) {
    if (id == 0xBC) return "Program Map";
    if (id == 0xBD) return "Private 1";
    if (id == 0xBE) return "Padding";
    if (id == 0xBF) return "Private 2";
    if (id >= 0xC0 && id <= 0xC7) return Format("MPEG1 Audio %u", unsigned(id - 0xC0));
    if (id >= 0xE0 && id <= 0xE7) return Format("Video %u", unsigned(id - 0xE0));
    if (id == 0xF0) return "ECM";
    if (id == 0xF1) return "EMM";
    if (id == 0xF2) return "DSMCC";
    if (id == 0xF8) return "ITU-T Rec. H.222.1 type E";
    if (id == 0xFF) return "Program Directory";
    return "other";
}

std::string PackParser::PackParserFormatTime(double ms) {
    // Example: 3723004.6 ms rounds to 3723005 and prints 1:02:03.005, and -1500 prints
    // -0:00:01.500.
    const double r = std::round(ms);  // halves away from zero
    const long long a = std::llabs((long long)r);
    const int h = int(a / 3600000), m = int(a / 60000 % 60), s = int(a / 1000 % 60),
              f = int(a % 1000);
    return Format(r > 0 ? "%i:%02i:%02i.%03i" : "-%i:%02i:%02i.%03i", h, m, s, f);
}

std::string PackParser::FrameRateName(int code) {
    static const char* const names[] = {"[1] 23.976 (24000/1001) fps", "[2] 24 fps", "[3] 25 fps",
                                        "[4] 29.97 (30000/1001) fps",  "[5] 30 fps", "[6] 50 fps",
                                        "[7] 59.94 (60000/1001) fps",  "[8] 60 fps"};
    // Codes run from 1, so code - 1 indexes the table.
    return code >= 1 && code <= 8 ? names[code - 1] : "[?] unknown frame-rate";
}

std::string PackParser::AspectRatioName(int code) {
    static const char* const names[] = {"[1] square pixels", "[2] 4:3 display", "[3] 16:9 display",
                                        "[4] 2.21:1 display"};
    // Codes 1 to 4 index the table from 1; any other code gives the unknown text.
    return code >= 1 && code <= 4 ? names[code - 1] : "[?] unknown aspect-ratio";
}

}  // namespace dvd

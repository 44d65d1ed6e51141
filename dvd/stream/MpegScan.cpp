// Walking plain MPEG files for their title: sequence header, pictures,
// film detection and the tracks of a program stream.
#include "MpegScan.h"

#include <cmath>
#include <cstdio>

#include "DvdReaderSource.h"
#include "StreamInput.h"
#include "nav/SectorFile.h"

namespace dvd {

namespace {

// Indexed by the low four bits of the fourth byte after a sequence header start code; codes above
// 8 fall back to entry 0, which gives a rate of 0.
const double kFrameRates[9] = {0.0,  24000.0 / 1001, 24.0,           25.0, 30000.0 / 1001,
                               30.0, 50.0,           60000.0 / 1001, 60.0};

// Bytes of the video elementary stream, one at a time.
class EsCursor {
public:
    explicit EsCursor(StreamInput& input) : m_input(input) {}
    // Returns false when Refill yields nothing, whether at end of stream or on a read failure;
    // DecodeStatus tells the two apart.
    bool Next(uint8_t* b) {
        if (m_pos >= m_size) {
            m_size = m_input.Refill(m_buf, sizeof m_buf);
            m_pos = 0;
            if (m_size == 0) return false;
        }
        *b = m_buf[m_pos++];
        return true;
    }

private:
    StreamInput& m_input;
    uint8_t m_buf[4096];
    size_t m_pos = 0, m_size = 0;
};

// Pack mode is chosen only when the file begins with the 00 00 01 BA pack start code; a file that
// cannot be opened or is shorter than 4 bytes counts as an elementary stream.
bool StartsWithPack(const std::string& file) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    uint8_t b[4] = {0, 0, 0, 0};
    const size_t n = std::fread(b, 1, 4, f);
    std::fclose(f);
    return n == 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0xBA;
}

}  // namespace

// Always returns false, after freeing the title list and ending any progress handle.
bool MpegScan::Fail(const std::string& text, TitleList* list) {
    m_error = text;
    if (m_message) m_message(text.c_str(), 1);
    if (m_progress.end && m_handle) m_progress.end(m_handle);
    m_handle = nullptr;
    list->DVDFreeTitleList();
    return false;
}

// The dispatcher runs in scan mode, so audio and subpicture packets met while the video stream is
// walked label the title. audioTrack 255 matches no track number.
bool MpegScan::ScanFile(size_t index, const std::vector<std::string>& files, int readMode,
                        bool detectPulldown, bool forceFilm, bool report, DVDTitleInfo* title,
                        int64_t* pictures) {
    DVDReader reader;
    if (m_message) reader.DVDReaderSetMessageCallback(m_message);
    if (!reader.DVDReaderOpen({files[index]}, readMode, 0, 0, nullptr, -1, 1, false, 0)) {
        m_error = reader.LastError();
        return false;
    }
    DvdReaderSource source(reader);
    StreamInput input(&source);
    input.Reset();
    input.SetPackMode(readMode != DVDReader::kRawSectors && StartsWithPack(files[index]));
    DispatchOptions options;
    options.scanMode = true;
    options.scanTitle = title;
    options.audioTrack = 255;
    options.describeMpegAudio = m_describe;
    input.Dispatch().SetOptions(options);
    // At least 1 so the progress fraction never divides by zero.
    const int64_t sectors = std::max<int64_t>(1, reader.DVDReaderGetFileSectors(0));

    EsCursor es(input);
    // Holds the last four bytes; a value of 0x000001xx is a start code with id xx.
    uint32_t code = 0xFFFFFFFFu;
    bool sequence = false;
    int64_t count = 0;
    int filmCheck = -1;  // picture headers still to look at for film
    uint8_t b;
    while (es.Next(&b)) {
        code = code << 8 | b;
        if ((code & 0xFFFFFF00u) != 0x100) continue;
        const uint8_t id = uint8_t(code & 0xFF);
        // Only the first sequence header sets the rate, so later headers cannot change the title
        // rate.
        if (id == 0xB3 && !sequence) {
            uint8_t h[4];
            bool ok = true;
            for (uint8_t& x : h) ok = ok && es.Next(&x);
            if (!ok) break;
            sequence = true;
            m_result.frameRate = kFrameRates[(h[3] & 15) <= 8 ? (h[3] & 15) : 0];
            // 29.97 with pulldown detection: forceFilm sets 23.976 at once; otherwise the next 10
            // pictures are watched for repeat_first_field.
            if (detectPulldown && std::fabs(m_result.frameRate - 29.97) < 0.01) {
                if (forceFilm)
                    m_result.frameRate = 24000.0 / 1001;
                else
                    filmCheck = 10;
            }
            // Cleared so the header bytes just read cannot join the following bytes into a false
            // start code.
            code = 0xFFFFFFFFu;
        } else if (id == 0xB5) {
            uint8_t e[4];
            bool ok = true;
            for (uint8_t& x : e) ok = ok && es.Next(&x);
            if (!ok) break;
            // Extension id 1 marks MPEG-2; the flag is never cleared, so any file can set it for
            // the title.
            if ((e[0] >> 4) == 1) m_result.mpeg2 = true;
            // Picture coding extension: repeat_first_field marks film.
            if ((e[0] >> 4) == 8 && filmCheck > 0 && (e[3] & 0x02)) {
                m_result.frameRate = 24000.0 / 1001;
                filmCheck = 0;
            }
            code = 0xFFFFFFFFu;
        } else if (id == 0x00 && sequence) {
            if (filmCheck > 0) --filmCheck;
            // Progress is reported every 50 pictures, with the percentage taken from the reader's
            // LBA over the file's sectors.
            if (report && count % 50 == 0) {
                if (m_progress.update) {
                    char text[4200];
                    std::snprintf(text, sizeof text, "%s %d/%d %s [%d]", "Scanning", int(index + 1),
                                  int(files.size()), files[index].c_str(), int(count));
                    const int64_t done = reader.DVDReaderGetLBA();
                    m_progress.update(m_handle, text, int(done * 100 / sectors),
                                      double(done) / double(sectors), 100.0);
                }
                if (m_tick) m_tick();
                if (m_cancel) {
                    m_error = "The scan was cancelled.";
                    return false;
                }
            }
            ++count;
            // Without reporting, the walk stops at the first picture once the film check is over,
            // so pictures is 1 and the cell duration comes out as 0.
            if (!report && filmCheck <= 0) break;
        }
    }
    // A read failure is reported before the header errors, because it also ends the walk early.
    if (input.DecodeStatus() == StreamInput::kReadFailure) {
        m_error = "Cannot read \"" + files[index] + "\".";
        return false;
    }
    if (!sequence) {
        m_error = "Failed to parse file, no sequence header found";
        return false;
    }
    if (count == 0) {
        m_error = "Failed to parse file, no frame found";
        return false;
    }
    *pictures = count;
    return true;
}

bool MpegScan::MPEG2DecScanFiles(const std::vector<std::string>& files, int /*reserve*/,
                                 int readMode, bool detectPulldown, bool forceFilm, bool report,
                                 TitleList* list) {
    // Builds one title with one cell per file, the cells' sectors laid end to end in file order.
    list->DVDFreeTitleList();
    m_result = ScanResult{};
    m_error.clear();
    m_cancel = false;
    if (files.empty()) return Fail("No file to scan.", list);
    list->Titles().resize(1);
    DVDTitleInfo* title = &list->Titles()[0];
    title->bScanned = 1;
    title->nCells = int(files.size());
    title->pCells.assign(files.size(), DVDCellInfo{});
    m_handle = report && m_progress.begin ? m_progress.begin("Scanning input stream") : nullptr;
    int64_t first = 0;
    int64_t seconds = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        int64_t pictures = 0;
        // Restored for every file after the first, so only the first file sets the title's rate.
        const double rateBefore = m_result.frameRate;
        // Like Fail, except that the message comes from m_error set by ScanFile.
        if (!ScanFile(i, files, readMode, detectPulldown, forceFilm, report, title, &pictures)) {
            list->DVDFreeTitleList();
            if (m_message) m_message(m_error.c_str(), 1);
            if (m_progress.end && m_handle) m_progress.end(m_handle);
            m_handle = nullptr;
            return false;
        }
        // The first file's rate is the title's.
        if (i > 0) m_result.frameRate = rateBefore;
        m_result.pictures.push_back(pictures);
        // Whole sectors only: a file of 10.5 sectors counts as 10, and a file shorter than one
        // sector gives a last sector one below its first.
        const int64_t size =
            std::max<int64_t>(0, FileSizeOf(files[i])) / int64_t(SectorFile::kSectorSize);
        DVDCellInfo& c = title->pCells[i];
        c.llFirstSector = first;
        c.llLastSector = first + size - 1;
        c.wVobId = uint16_t(i + 1);
        c.bCellId = uint8_t(i + 1);
        c.bAngle = 1;
        c.llChapter = int64_t(i);
        // Whole seconds: 3000 pictures at 29.97 give 100.
        c.dbDuration =
            m_result.frameRate > 0 ? std::floor(double(pictures) / m_result.frameRate) : 0.0;
        seconds += int64_t(c.dbDuration);
        first += size;
    }
    // The summed seconds, e.g. 3725, print as 01:02:05.
    char label[96];
    std::snprintf(label, sizeof label, "[00] Length  %02d:%02d:%02d", int(seconds / 3600),
                  int(seconds / 60 % 60), int(seconds % 60));
    title->szLabel = label;
    if (m_progress.end && m_handle) m_progress.end(m_handle);
    m_handle = nullptr;
    // Found tracks have the Coding value lowered by one to the IFO coding (AC-3 0, MPEG 2, LPCM
    // 4). Unfound tracks become free channels with coding 0, so all 8 are listed with stream k.
    for (int k = 0; k < 8; ++k) {
        if (!title->szAudioLabel[size_t(k)].empty()) {
            title->iAudioCoding[size_t(k)] -= 1;
        } else {
            char t[32];
            std::snprintf(t, sizeof t, "[%02d] Free channel", k);
            title->szAudioLabel[size_t(k)] = t;
            title->iAudioCoding[size_t(k)] = 0;
        }
        title->iAudioStream[size_t(k)] = k;
    }
    title->nAudio = 8;
    for (int k = 0; k < 32; ++k) {
        if (title->szSubpictureLabel[size_t(k)].empty()) {
            char t[32];
            std::snprintf(t, sizeof t, "[%02d] Free channel", k);
            title->szSubpictureLabel[size_t(k)] = t;
        }
        title->iSubpictureStream[size_t(k)] = k;
    }
    title->nSubpictures = 32;
    // Triplets are Y, Cr, Cb: entry 0 is black and the other 15 are white, all with neutral
    // chroma.
    title->palette[0] = {0, 128, 128};
    for (int i = 1; i < 16; ++i) title->palette[size_t(i)] = {255, 128, 128};
    return true;
}

}  // namespace dvd

// Progress of a run: the output time behind GetCurrentTime, the report line
// and the closing statistics. One per converter object.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "records/TranscodeRecords.h"

namespace qbconv {

struct ConverterState;

struct ProgressLineFields {
    bool haveVideo = false;
    int64_t frames = 0;
    float seconds = 0.0f;  // wall time since the timer start
    float q = -1.0f;
    bool last = false;
    // With the encoder's PSNR flag: each plane's squared error and its scale
    // (pixels x 255 x 255) for Y, U and V.
    bool psnr = false;
    double psnrError[3] = {};
    double psnrScale[3] = {};
    std::string qpDigits;       // with qphist: one hex digit per quantiser 0..31
    std::vector<float> laterQ;  // q of every later video stream
    int64_t totalSize = 0;      // bytes of the first output
    int64_t outputTime = 0;     // µs
    int32_t duplicated = 0, dropped = 0;
};
// The one-line report ("frame=... q=... PSNR=... size=... time=... bitrate=...").
std::string FormatProgressLine(const ProgressLineFields& f);

// The smallest end time written over the output streams, µs; 0 without streams.
int64_t OutputTime(const TranscodeLists& lists);

class ProgressReport {
public:
    // Conversion thread only. Updates conv.current_time at most every 0.5 s
    // (and always at the last report); the last report logs the summary.
    void Update(ConverterState& conv, const TranscodeLists& lists, bool last, int64_t timerStart,
                int64_t now);
    const std::string& Line() const { return m_line; }

    // Gets every line as it is made (the global-state transcoder prints it).
    void (*line_sink)(const std::string& line) = nullptr;

private:
    int64_t m_lastReport = -1;  // µs of the last report, -1 before the first
    std::string m_line;         // the latest report line
    // Reports counted per quantiser 0..51 with qphist; kept across runs.
    std::array<uint32_t, 52> m_qpHistogram{};
};

}  // namespace qbconv

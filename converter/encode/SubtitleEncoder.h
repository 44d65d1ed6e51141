// Re-encoding decoded subtitles with their display times: one packet each,
// two for DVB (show and clear).
#pragma once

#include <cstdint>
#include <vector>

#include "records/TranscodeRecords.h"

namespace qbconv {

struct ConverterState;

class SubtitleEncoder {
public:
    // `pts` in the input stream's time base (AV_NOPTS_VALUE when unknown).
    int Write(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost,
              const InputStreamEntry& ist, AVSubtitle* sub, int64_t pts);

private:
    static constexpr int kBufferSize = 1 << 20;
    std::vector<uint8_t> m_buffer;  // the encoded subtitle, allocated at first use
};

}  // namespace qbconv

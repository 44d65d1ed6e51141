// Encoding the filtered pictures of one video output stream: the video sync
// (duplicates and drops counted in the converter), forced key frames, the
// frame limit, the interlacing flags, and the drain at the end.
#pragma once

#include <cstdint>

#include "LibavOwners.h"
#include "encode/EncodedPackets.h"
#include "encode/PassLog.h"
#include "records/TranscodeRecords.h"

namespace qbconv {

struct ConverterState;

class VideoEncoder {
public:
    VideoEncoder();
    // Key-frame times converted to the encoder's time base (after opening).
    void SetKeyFrameTicks(const OutputStreamEntry& ost);
    // `sync` is the picture's time in seconds from the output's start.
    int Write(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost,
              const InputStreamEntry& ist, AVFrame* picture, double sync, int quality);
    int Drain(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost);
    LogFilePtr& PassLog() { return m_passLog; }
    int64_t LastFrameSize() const { return m_tally.lastSize; }

private:
    qbav::PacketPtr m_packet;
    qbav::FramePtr m_frame;
    std::vector<int64_t> m_keyTicks;
    size_t m_nextKeyFrame = 0;
    LogFilePtr m_passLog{nullptr, std::fclose};
    PacketTally m_tally;
    bool m_drained = false;
};

}  // namespace qbconv

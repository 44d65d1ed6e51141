// What the frame path keeps during a run: the byte and frame counts the
// progress report reads, the work buffers and the video statistics file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace qbconv {

// Owned by the converter object; written by the encoders and read by the
// progress report, on the conversion thread only.
struct CodingWork {
    std::unique_ptr<FILE, int (*)(FILE*)> stats_file{nullptr, std::fclose};
    int64_t video_bytes = 0, audio_bytes = 0, header_bytes = 0;
    int32_t frames_duplicated = 0, frames_dropped = 0;
    std::vector<uint8_t> audio_work, silence_work;
    int32_t video_out_size = 262144;
    std::vector<uint8_t> video_out;
};

}  // namespace qbconv

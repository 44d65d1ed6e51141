// The per-stream encoding options an output stream takes when it is made
// (-r, -s, -aspect, -pix_fmt, matrices, -rc_override, -force_key_frames,
// -q/-sameq, -ac, -ar, -sample_fmt, -rmvol, -vf, ...) and the channel maps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/TranscodeRecords.h"

namespace qbopt {
struct FileOptions;
}

namespace qbconv {

struct ConverterState;

// Reads the options of `ost` (an encoding stream of `oc`) into its encoder
// context and record. Negative after a recorded fatal failure.
int ReadEncodeOptions(ConverterState& conv, const qbopt::FileOptions& o, AVFormatContext* oc,
                      OutputStreamEntry& ost);

// Appends the channel maps of `o` that apply to audio stream `ost` (its
// source already set) to its channel map; at most 16.
void ApplyChannelMaps(const qbopt::FileOptions& o, const TranscodeLists& lists,
                      OutputStreamEntry& ost);

// "-map_channel [file.stream.channel|-1][:ofile.ostream]". Negative after a
// recorded fatal failure.
int ParseChannelMap(ConverterState& conv, const TranscodeLists& lists, qbopt::FileOptions& o,
                    const char* arg);

// Parsers the options use; false on malformed text.
bool ParseAspect(const std::string& text, double* aspect);
bool ParseMatrix(const std::string& text, uint16_t out[64], int* badCoefficient);
struct RcOverrideGroup {
    int start, end, qscale;
    float quality_factor;
};
bool ParseRcOverride(const std::string& text, std::vector<RcOverrideGroup>* groups);

}  // namespace qbconv

// Layer I and layer II side information: bit allocation, scale factor
// selection and scale factors of one frame.
#pragma once

#include "MpaBitReader.h"
#include "MpaHeader.h"
#include "MpaTables.h"

namespace mpa {

struct SideInfo {
    int channels = 2;
    int sblimit = 32;            // subbands carrying samples
    int bound = 32;              // first subband shared by both channels
    int8_t quant[2][32] = {};    // layer I: bits per sample (0 none); layer II: class (-1 none)
    float scale[2][3][32] = {};  // scale factor multiplier by part (layer I: part 0 only)
};

// The joint-stereo bound of a header: (mode extension * 4) + 4 for joint
// stereo, else 32 (both limited to sblimit by the caller).
int JointStereoBound(const FrameHeader& h);

// Layer I: allocations and scale factors.
void ReadLayer1SideInfo(BitReader& br, const FrameHeader& h, SideInfo& si);

// The layer II allocation table for a header, chosen by its sampling
// frequency and bit rate per channel; false for free format.
bool ChooseLayer2Table(const FrameHeader& h, AllocTableId& id);

// Layer II: allocations, scale factor selection and scale factors. False
// when the header has no allocation table (free format).
bool ReadLayer2SideInfo(BitReader& br, const FrameHeader& h, SideInfo& si);

}  // namespace mpa

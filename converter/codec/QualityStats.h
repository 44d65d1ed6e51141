// The quality an encoder reports with each packet (quantiser, picture type,
// squared error per plane) and the PSNR figures made from it.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "records/TranscodeRecords.h"

namespace qbconv {

// The packet's AV_PKT_DATA_QUALITY_STATS, or a record with `present` 0 when
// it has none (or too short to hold the quality and picture type). Errors the
// side data is too short to hold are not counted.
CodedFrameStats ReadCodedFrameStats(const AVPacket* pkt);

// -10 * log10(value): 0 gives inf.
double PsnrDb(double value);

// "PSNR=Y:%2.2f U:%2.2f V:%2.2f *:%2.2f " from each plane's summed squared
// error and its scale (pixels x 255 x 255).
std::string FormatPsnrFields(const double error[3], const double scale[3]);

}  // namespace qbconv

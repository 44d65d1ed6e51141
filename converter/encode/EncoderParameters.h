// The encoder parameters an encoded output stream takes from its source
// before the encoder opens: sample rate, format and channels for audio;
// pixel format, size, frame rate and time base for video; sizes and the
// header for subtitles. Only what is still unset is filled.
#pragma once

#include "records/TranscodeRecords.h"

namespace qbconv {

struct ConverterState;

// Negative after a recorded fatal failure.
int FillAudioParameters(ConverterState& conv, OutputStreamEntry& ost, const AVCodecContext* dec);
int FillVideoParameters(ConverterState& conv, TranscodeLists& lists, OutputStreamEntry& ost,
                        const InputStreamEntry& ist);
int FillSubtitleParameters(ConverterState& conv, OutputStreamEntry& ost, const AVCodecContext* dec);

}  // namespace qbconv

// The values a run's options set: the option block and the remembered
// names, option sets and switches the stages read.
#pragma once

#include <cstdint>
#include <string>

#include "options/OptionSets.h"
#include "records/ConverterOptionBlock.h"

namespace qbconv {

// Owned by the converter object; written by the option parse and read by
// the stages, on the conversion thread only.
struct RunSettings {
    ConverterOptionBlock options;
    std::string video_codec_name, audio_codec_name, subtitle_codec_name;  // vcodec, acodec, scodec
    qbopt::OptionSets option_sets;  // codec_options, format_options, scaler_options
    int32_t pass = 0;
    std::string pass_log_prefix;
    int32_t video_sync = -1;  // -1 auto, 0 passthrough, 1 cfr, 2 vfr
    std::string stats_file_name;
    int32_t reading_stdin = 0;
    int32_t quiet = 0;
};

}  // namespace qbconv
